// Export button and the cut export.
#include "shell/video_cut_app.h"

#include <QPushButton>

QPushButton *VideoCutApp::build_save_button()
{
    saveBtn = new QPushButton(QStringLiteral("비디오 내보내기"), this);
    saveBtn->setObjectName(QStringLiteral("actionBtn"));
    return saveBtn;
}

void VideoCutApp::save_cut() {}
