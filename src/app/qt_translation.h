#pragma once
// Qt's own texts (dialog buttons, file dialogs, key names) in Korean, like the program's.
class QCoreApplication;

// Loads Qt's Korean translation from Qt's translations folder and installs it on app. False
// when it is not installed there (the buttons then stay in English).
bool install_qt_korean_translation(QCoreApplication &app);
