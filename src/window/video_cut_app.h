#pragma once
// The one main window: owns the player, the settings data and the editing state, lays out the
// widgets and wires them to the objects that do the work: the playhead (position, steps, seeks),
// the load session (the file and what its reading learned), the export controller and the crop
// controls.
//
// The operations are grouped by topic, one source file each:
//   video_cut_app.cpp            construction, layout, loading, drops, closing
//   video_cut_app_transport.cpp  play/pause, frame steps, markers, player signals, priming
//   video_cut_app_timeline.cpp   timeline panel and readouts
//   video_cut_app_volume.cpp     volume button and slider
//   video_cut_app_shortcuts.cpp  keyboard shortcuts
//   video_cut_app_settings.cpp   settings button and dialog
//   video_cut_app_export.cpp     export button, handing the marked span to the exporter
//   video_cut_app_feedback.cpp   messages and notices to the user
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "core/media_info.h"
#include "core/settings_file.h"
#include "media/mpv_player.h"
#include "program_version.h"

class MpvAudioOutput;
class Playhead;
class QFrame;
class VideoSurface;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QShortcut;
class QSlider;
class QWebEngineView;
class CropOverlay;
class CropControls;
class ExportController;
class LoadSession;
class ModernSlider;
class VideoContainer;

// A transport button's tooltip: "시작점 설정 (1)", or "(단축키 없음)" for an unbound action.
QString transport_tooltip(const QString &label, const QString &key_text);

class VideoCutApp final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoCutApp)

public:
    VideoCutApp();
    ~VideoCutApp() override;

    // Window (video_cut_app.cpp)
    void load_video(const QString &file_path);
    void open_file();
    QString normal_title() const;
    // The loaded file's path; none before the first load and after a failed one.
    std::optional<QString> video_path() const;
    // A file named on the command line: loaded as a drop would be, or refused with a message.
    void open_from_command_line(const QString &argument);
    // The folder of the last opened video (kept in the settings), empty before any.
    QString last_open_folder() const;

    // Transport and markers (video_cut_app_transport.cpp)
    void play_video();
    void seek_prev_frame();
    void seek_next_frame();
    void play_selection();
    void set_start_marker();
    void set_end_marker();
    void media_state_changed(MpvPlayer::PlaybackState state);
    // The playhead's frame on screen moved to `position` (its first position).
    void position_changed(qint64 position);
    // The timeline's length changed (the end of the last frame once the frames are read).
    void duration_changed(qint64 duration);
    // Moves the playhead to a position, clamped to the timeline: the frame on screen there.
    void seek_to(qint64 position);
    // The position of the frame on screen (or of the one a seek in flight goes to).
    qint64 shown_position() const;
    // Moves the playhead by seconds, kept within the video (video_cut_app_actions.cpp).
    void seek_back_1s();
    void seek_forward_1s();
    void seek_back_5s();
    void seek_forward_5s();
    void go_to_start_marker();
    void go_to_end_marker();

    // Timeline panel (video_cut_app_timeline.cpp)
    static QString format_time(qint64 ms);
    void update_duration_label(qint64 current, qint64 total);
    void update_markers_ui();
    void set_position(int position);
    void slider_pressed();

    // Volume (video_cut_app_volume.cpp)
    void set_volume(int value);
    void toggle_mute();
    // The volume slider by one step of 10, while the sound is not muted.
    void volume_up();
    void volume_down();

    // Icons (white_icon.h holds the drawing)
    static QIcon create_white_icon(const QString &shape);

    // Shortcuts (video_cut_app_shortcuts.cpp)
    void apply_shortcuts();

    // Settings dialog (video_cut_app_settings.cpp)
    void open_settings();

    // Export (video_cut_app_export.cpp)
    void save_cut();

    // The objects that do the work.
    // The loaded file's reading: its facts and the failure to show it.
    LoadSession *load_session() const { return loadSession; }
    // Runs the export that save_cut starts, with its progress, close guard and notice.
    ExportController *exporter() const { return exportController; }
    // The ratio menu, the reset and the arrow-key nudges of the crop.
    CropControls *crop_controls() const { return cropControls; }

    // State, read by the operations above and by tests.
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    SettingsData config;
    ShortcutMap shortcuts;
    qint64 duration = 0;
    qint64 start_time = 0;
    qint64 end_time = 0;
    bool is_range_playing = false;
    QList<QShortcut *> _shortcut_objects;

    MpvPlayer *mediaPlayer = nullptr;
    MpvAudioOutput *audioOutput = nullptr;
    // Owns the position, steps, seeks and range playback of the loaded file.
    Playhead *playhead = nullptr;

    // The message box of the last load failure while it is open.
    QPointer<QMessageBox> loadFailureBox;
    // The message box that says a command-line file was refused, while it is open.
    QPointer<QMessageBox> commandLineBox;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void init_ui();
    // Pieces of init_ui that belong to the topic files above.
    QFrame *build_timeline_panel();
    void build_transport_row(QHBoxLayout *row);
    void build_volume_controls(QHBoxLayout *row);
    void apply_initial_volume();
    QPushButton *build_settings_button();
    QPushButton *build_save_button(class ExportNotice *notice);
    // Grey icons for the step buttons while they are disabled (the drawn icons are white).
    void give_disabled_looks();
    // Every drop area hands its dropped path to load_video.
    void connect_drop_areas();

    // The reader's answers for the current load (video_cut_app.cpp).
    void media_header_read(const MediaInfo &info);
    void media_frames_read(const MediaInfo &info);
    // Tells the user that a file could not be shown and leaves the window without a video
    // (video_cut_app_feedback.cpp).
    void show_load_failure(const QString &file_path, const QString &reason);
    // Every new load: the notice goes and the video's folder is kept for the open dialog.
    void note_new_load(const QString &file_path);
    void seek_by(qint64 delta_ms);

    // The current key-sequence text of an action: its binding, else its default.
    QString action_keys(const QString &action_key) const;
    // Each transport button's tooltip names its action and its current key.
    void update_transport_tooltips();
    // Korean names and descriptions for screen readers on every control
    // (video_cut_app_accessibility.cpp).
    void describe_controls();
    // The play button shows, and names for screen readers, what a press does now.
    void show_playing(bool playing);
    // The sound button's icon and name follow muting.
    void show_muted(bool muted);
    // Tells the user that the dialog's bindings could not be written to the settings file.
    void report_settings_save_failure(const QString &reason);

    LoadSession *loadSession = nullptr;
    ExportController *exportController = nullptr;
    CropControls *cropControls = nullptr;
    qint64 length_before = 0; // the timeline's length before its last change

    // Widgets, created by init_ui; tests find them by their object names.
    QLabel *title_label = nullptr;
    QWebEngineView *adView = nullptr;
    VideoContainer *videoContainer = nullptr;
    VideoSurface *videoItem = nullptr;
    CropOverlay *cropOverlay = nullptr;
    QFrame *timelineFrame = nullptr;
    QLabel *frame_label = nullptr;
    ModernSlider *positionSlider = nullptr;
    QLabel *start_label = nullptr;
    QLabel *current_time_label = nullptr;
    QLabel *end_label = nullptr;
    QPushButton *setStartBtn = nullptr;
    QPushButton *prevFrameBtn = nullptr;
    QPushButton *playBtn = nullptr;
    QPushButton *nextFrameBtn = nullptr;
    QPushButton *setEndBtn = nullptr;
    QPushButton *playRangeBtn = nullptr;
    QPushButton *volumeBtn = nullptr;
    QSlider *volumeSlider = nullptr;
    QPushButton *settingsBtn = nullptr;
    QPushButton *openBtn = nullptr;
    QPushButton *saveBtn = nullptr;
};
