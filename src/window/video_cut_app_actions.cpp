// Keyboard-only actions (seeks by seconds, jumps to the markers, volume steps), the open
// dialog's folder and a file named on the command line.
#include "window/video_cut_app.h"

#include "core/korean_particle.h"
#include "core/log.h"
#include "core/video_drop_rule.h"
#include "window/export_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSlider>
#include <algorithm>

namespace {

// The settings key that last_open_folder reads and note_new_load writes; changing it drops the
// folder that users have already stored.
constexpr char LAST_OPEN_FOLDER_MEMBER[] = "last_open_folder";
constexpr int VOLUME_STEP = 10;

} // namespace

// All four second-wise seeks end here. With a 3000 ms timeline and the playhead at 500, a delta of
// -1000 gives -500, which is clamped to 0.
void VideoCutApp::seek_by(qint64 delta_ms)
{
    // Besides skipping an empty window, this keeps std::clamp valid, since its upper bound must
    // not lie below 0.
    if (!video_path() || duration <= 0)
        return;
    seek_to(std::clamp<qint64>(shown_position() + delta_ms, 0, duration));
}

void VideoCutApp::seek_back_1s()
{
    seek_by(-1000);
}

void VideoCutApp::seek_forward_1s()
{
    seek_by(1000);
}

void VideoCutApp::seek_back_5s()
{
    seek_by(-5000);
}

void VideoCutApp::seek_forward_5s()
{
    seek_by(5000);
}

void VideoCutApp::go_to_start_marker()
{
    if (!video_path() || duration <= 0)
        return;
    seek_to(std::clamp<qint64>(start_time, 0, duration));
}

void VideoCutApp::go_to_end_marker()
{
    if (!video_path() || duration <= 0)
        return;
    seek_to(std::clamp<qint64>(end_time, 0, duration));
}

void VideoCutApp::volume_up()
{
    // While muted the slider rests, as it does for the mouse.
    if (volumeSlider->isEnabled())
        volumeSlider->setValue(volumeSlider->value() + VOLUME_STEP);
}

void VideoCutApp::volume_down()
{
    if (volumeSlider->isEnabled())
        volumeSlider->setValue(volumeSlider->value() - VOLUME_STEP);
}

QString VideoCutApp::last_open_folder() const
{
    // Looks the key up with find because config is const here; a missing or non-string value gives
    // an empty string, which open_file takes as no starting folder.
    const auto it = config.find(LAST_OPEN_FOLDER_MEMBER);
    if (it == config.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// load_video calls this before reading starts, so the folder is kept even when the video then
// fails to load.
void VideoCutApp::note_new_load(const QString &file_path)
{
    exportController->hide_notice();
    const QFileInfo file(file_path);
    // A path whose folder is gone leaves the previous folder in place. The change stays in config
    // until the settings are saved, as closeEvent does.
    if (file.absoluteDir().exists())
        config[LAST_OPEN_FOLDER_MEMBER] = file.absolutePath().toStdString();
}

void VideoCutApp::open_from_command_line(const QString &argument)
{
    // A relative argument is resolved against the current working directory.
    const QString path = QFileInfo(argument).absoluteFilePath();
    applog::info(QStringLiteral("File named on the command line: ") + path);
    if (is_video_extension(drop_extension(path))) {
        load_video(path);
        return;
    }
    // A drag of this file would be refused; here the user is told why.
    const QString name = QFileInfo(path).fileName();
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" stays intact.
    commandLineBox = new QMessageBox(QMessageBox::Warning,
                                     QStringLiteral("열 수 없는 파일"),
                                     QStringLiteral("'%1'%2 동영상 파일로 열 수 없습니다.")
                                         .arg(name, particle_for(name, Particle::EunNeun)),
                                     QMessageBox::Ok,
                                     this);
    commandLineBox->setObjectName(QStringLiteral("commandLineBox"));
    commandLineBox->setInformativeText(
        QStringLiteral("열 수 있는 파일: %1\n다른 파일은 '영상 열기'에서 '모든 파일 (*)'로 "
                       "고르면 열어 볼 수 있습니다.")
            .arg(video_extensions().join(QLatin1Char(' '))));
    // The box deletes itself on closing, and the QPointer commandLineBox then becomes null.
    commandLineBox->setAttribute(Qt::WA_DeleteOnClose);
    commandLineBox->setWindowModality(Qt::WindowModal);
    commandLineBox->open();
}
