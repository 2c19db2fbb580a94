// Settings button and dialog.
#include "shell/video_cut_app.h"

#include <QPushButton>

QPushButton *VideoCutApp::build_settings_button()
{
    settingsBtn = new QPushButton(this);
    // The button has no text; its object name lets style sheets and findChild address it.
    settingsBtn->setObjectName(QStringLiteral("settingsBtn"));
    return settingsBtn;
}

void VideoCutApp::open_settings() {}
