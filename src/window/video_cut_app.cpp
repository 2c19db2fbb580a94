// The main window itself: construction, layout, loading a video, drops and closing.
#include "window/video_cut_app.h"

#include "build_config.h"
#include "core/log.h"
#if TALONTRIM_BANNER
#include "widgets/banner_view.h"
#endif
#include "core/timeline_map.h"
#include "core/video_drop_rule.h"
#include "media/mpv_audio_output.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "widgets/crop_overlay.h"
#include "widgets/still_frame_view.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"
#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/load_session.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

namespace {

// Long enough for a slow disk and a busy machine; short enough that a dead load is noticed.
constexpr int LOAD_WATCH_MS = 8000;

const char MAIN_STYLE_SHEET[] = R"(
QMainWindow { background-color: #080808; }
QWidget { color: #f0f0f0; font-family: 'Segoe UI', sans-serif; }
QPushButton { background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 12px; padding: 10px 20px; font-weight: 600; font-size: 15px; color: #e0e0e0; }
QPushButton:hover { background-color: #252525; border-color: #3a3a3a; color: #ffffff; }
QPushButton#actionBtn { background-color: #007bff; border: none; border-radius: 8px; padding: 12px 30px; font-size: 17px; font-weight: bold; color: #ffffff; }
QPushButton#actionBtn:hover { background-color: #0056b3; }
QPushButton#stepBtn, QPushButton#settingsBtn { background-color: #222; border: 1px solid #333; border-radius: 8px; color: #ffffff; font-size: 24px; font-weight: bold; }
QPushButton#stepBtn:hover, QPushButton#settingsBtn:hover { background-color: #444; border-color: #666; color: #00d2ff; }
QPushButton#markerBtn { background-color: #1a1a1a; border: 1px solid #333; color: #e0e0e0; }
QPushButton#markerBtn:hover { border-color: #ff4757; color: #ffffff; }
QLabel { font-size: 15px; color: #999; }
QFrame#TimelineContainer { background-color: #111; border: 1px solid #1a1a1a; border-radius: 16px; padding: 18px; }
QPushButton#playBtn { background-color: #444; border: 2px solid #666; border-radius: 27px; color: white; font-size: 24px; padding: 0px; }
QPushButton#playBtn:hover { background-color: #555; border-color: #00d2ff; }
QPushButton#playBtn:disabled { background-color: #222; border-color: #333; color: #555; }
QPushButton#actionBtn:disabled { background-color: #1a2633; color: #5d6d7e; }
QPushButton#stepBtn:disabled { background-color: #121212; border: 1px solid #1e1e1e; }
QPushButton#markerBtn:disabled { background-color: #121212; border-color: #1e1e1e; color: #555; }
)";

QString title_label_html(const QString &version)
{
    return QStringLiteral("<span style=\"color:#00d2ff; font-size:36px;\">T</span>"
                          "<span style=\"font-size:30px; color:#f0f0f0;\">ALON</span>"
                          "<span style=\"color:#00d2ff; font-size:36px;\">T</span>"
                          "<span style=\"font-size:30px; color:#f0f0f0;\">RIM</span>"
                          " <span style=\"font-size:18px; color:#666;\">v")
           + version.toHtmlEscaped() + QStringLiteral("</span>");
}

// Restores a Base64 geometry from the settings; every failure leaves Qt's default geometry.
void restore_saved_geometry(QWidget *window, const SettingsData &config)
{
    const auto it = config.find("geometry");
    if (it == config.end() || !it->is_string())
        return;
    const std::string &text = it->get_ref<const std::string &>();
    if (text.empty())
        return;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        window->restoreGeometry(*decoded);
}

} // namespace

VideoCutApp::VideoCutApp()
    : QMainWindow(nullptr)
{
    config = load_config();
    shortcuts = shortcuts_from_settings(config);
    setWindowTitle(QStringLiteral("TALONTRIM v") + version);
    setMinimumSize(1000, 750);
    restore_saved_geometry(this, config);
    setStyleSheet(QString::fromUtf8(MAIN_STYLE_SHEET));

    mediaPlayer = new MpvPlayer(this);
    audioOutput = new MpvAudioOutput(this);
    mediaPlayer->setAudioOutput(audioOutput);
    playhead = new Playhead(mediaPlayer, this);
    loadSession = new LoadSession(mediaPlayer, LOAD_WATCH_MS, this);
    connect(loadSession, &LoadSession::header_read, this, &VideoCutApp::media_header_read);
    connect(loadSession, &LoadSession::frames_read, this, &VideoCutApp::media_frames_read);
    connect(loadSession, &LoadSession::failed, this, &VideoCutApp::show_load_failure);

    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    init_ui();
    apply_shortcuts();

    // The readouts, the timeline and the markers follow the playhead's frame on screen.
    connect(playhead, &Playhead::frame_changed, this, [this](int, qint64 position) {
        position_changed(position);
    });
    connect(playhead, &Playhead::length_changed, this, &VideoCutApp::duration_changed);
    connect(playhead, &Playhead::range_finished, this, [this] { is_range_playing = false; });
    // Paused frames decoded in the process cover the player's picture until it shows them.
    connect(playhead, &Playhead::still_picture, this, [this](const QImage &picture) {
        videoContainer->show_still_frame(picture);
    });
    connect(
        playhead, &Playhead::still_cleared, this, [this] { videoContainer->clear_still_frame(); });
    connect(mediaPlayer, &MpvPlayer::playbackStateChanged, this, &VideoCutApp::media_state_changed);
    // A seek that takes a while has the picture say it is busy, over a paused still too.
    connect(playhead, &Playhead::busy_changed, videoItem, &VideoSurface::set_busy);
    connect(videoItem, &VideoSurface::busy_mark_changed, this, [this](bool shown) {
        if (videoContainer->still_frame)
            videoContainer->still_frame->set_busy_mark(shown);
    });
    setFocus();
}

VideoCutApp::~VideoCutApp()
{
    // The player must stop feeding the video item before the widgets go.
    mediaPlayer->setVideoOutput(nullptr);
}

std::optional<QString> VideoCutApp::video_path() const
{
    return loadSession->path();
}

QString VideoCutApp::normal_title() const
{
    QString title = QStringLiteral("TALONTRIM v") + version;
    if (video_path())
        title += QStringLiteral(" - ") + QFileInfo(*video_path()).fileName();
    return title;
}

void VideoCutApp::init_ui()
{
    auto *central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    auto *main_layout = new QVBoxLayout(central_widget);
    main_layout->setContentsMargins(30, 30, 30, 30);
    main_layout->setSpacing(20);

    // Header: title, stretch, banner.
    auto *header_layout = new QHBoxLayout;
    title_label = new QLabel(title_label_html(version), central_widget);
    title_label->setObjectName(QStringLiteral("titleLabel"));
    title_label->setTextFormat(Qt::RichText);
    title_label->setStyleSheet(QStringLiteral("font-weight: 900; letter-spacing: 1px;"));
    header_layout->addWidget(title_label);
    header_layout->addStretch();
#if TALONTRIM_BANNER
    header_layout->addWidget(create_banner_container(central_widget, &adView));
#endif
    main_layout->addLayout(header_layout);

    // Video area.
    videoContainer = new VideoContainer;
    videoItem = videoContainer->video_item;
    cropOverlay = videoContainer->overlay;
    main_layout->addWidget(videoContainer, 1);
    mediaPlayer->setVideoOutput(videoItem);
    connect_drop_areas();

    // Timeline panel.
    timelineFrame = build_timeline_panel();
    main_layout->addWidget(timelineFrame);

    // Controls.
    auto *controls_layout = new QVBoxLayout;
    controls_layout->setSpacing(20);
    auto *row1_layout = new QHBoxLayout;
    row1_layout->setAlignment(Qt::AlignCenter);
    row1_layout->setSpacing(15);
    build_transport_row(row1_layout);
    give_disabled_looks();

    auto *row2_layout = new QHBoxLayout;
    row2_layout->setSpacing(15);
    build_volume_controls(row2_layout);
    row2_layout->addSpacing(10);
    row2_layout->addWidget(build_settings_button());
    cropControls = new CropControls(this, row2_layout, cropOverlay, config, shortcuts, [this] {
        return video_path().has_value();
    });
    row2_layout->addStretch(1);
    // The notice takes the stretch's room while it shows (and only that room).
    auto *notice = new ExportNotice(this);
    row2_layout->addWidget(notice, 1000);
    openBtn = new QPushButton(QStringLiteral("영상 열기"), central_widget);
    openBtn->setObjectName(QStringLiteral("actionBtn"));
    openBtn->setFocusPolicy(Qt::NoFocus);
    connect(openBtn, &QPushButton::clicked, this, &VideoCutApp::open_file);
    row2_layout->addWidget(openBtn);
    row2_layout->addWidget(build_save_button(notice));

    apply_initial_volume();
    controls_layout->addLayout(row1_layout);
    controls_layout->addLayout(row2_layout);
    main_layout->addLayout(controls_layout);
    describe_controls();
}

void VideoCutApp::open_file()
{
    // Starts where the last video came from, while that folder is still there.
    const QString folder = last_open_folder();
    QFileDialog dialog(this, QString(), QFileInfo(folder).isDir() ? folder : QString());
    // Only files that exist: a typed name of a missing file is refused by the dialog itself.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({video_name_filter(), QStringLiteral("모든 파일 (*)")});
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        load_video(files.first());
}

void VideoCutApp::load_video(const QString &file_path)
{
    if (exportController->export_running()) {
        // A drop on the window while a clip is written: the export keeps its source.
        applog::warning(QStringLiteral("Load of %1 refused while an export runs.").arg(file_path));
        return;
    }
    applog::info(QStringLiteral("Loading video: ") + file_path);
    note_new_load(file_path);
    if (loadFailureBox)
        loadFailureBox->close();
    // The file is read off the GUI thread; its size reaches the picture once it is known.
    loadSession->start(file_path);
    is_range_playing = false;
    videoContainer->clear_still_frame();
    playhead->load(file_path);
    playBtn->setEnabled(true);
    setWindowTitle(normal_title());

    start_time = 0;
    end_time = 0;
    update_markers_ui();
    cropOverlay->show();
    cropOverlay->set_rect(QRectF(0.0, 0.0, 1.0, 1.0));
    cropOverlay->reset_crop(); // the largest box of the chosen ratio, if one is chosen
    cropOverlay->raise();
}

void VideoCutApp::media_header_read(const MediaInfo &info)
{
    videoContainer->set_resolution(info.width, info.height);
    playhead->set_media(info);
    // The box of a chosen ratio can only be fitted once the picture's size is known.
    cropOverlay->set_rect(QRectF(0.0, 0.0, 1.0, 1.0));
    cropOverlay->reset_crop();
    update_markers_ui();
}

void VideoCutApp::media_frames_read(const MediaInfo &info)
{
    // The timeline's length becomes the end of the last frame (the end marker follows it).
    playhead->set_media(info);
    update_markers_ui();
}

void VideoCutApp::closeEvent(QCloseEvent *event)
{
    config["geometry"] = saveGeometry().toBase64().toStdString();
    try {
        save_config(config);
    } catch (const std::exception &e) {
        // The window closes regardless; the reason goes to standard error (the log when packaged).
        std::fprintf(stderr, "Could not save the settings to %s: %s\n", CONFIG_FILE, e.what());
        std::fflush(stderr);
    }
    event->accept();
}

void VideoCutApp::dragEnterEvent(QDragEnterEvent *event)
{
    handle_video_drag_enter(event);
}

void VideoCutApp::dropEvent(QDropEvent *event)
{
    if (const auto path = handle_video_drop(event))
        load_video(*path);
}

void VideoCutApp::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    QMainWindow::mousePressEvent(event);
}
