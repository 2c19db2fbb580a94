// Messages and notices that tell the user what happened.
#include "shell/video_cut_app.h"

#include "app/log.h"

void VideoCutApp::report_load_failure(const QString &file_path, const QString &reason)
{
    applog::warning(QStringLiteral("Could not show %1: %2").arg(file_path, reason));
}
