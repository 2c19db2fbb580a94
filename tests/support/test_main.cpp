#include "test_main.h"

#include "app/startup.h"
#include "shell/video_cut_app.h"

void prepare_test_process()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_web_engine();
}

std::unique_ptr<VideoCutApp> make_active_window(int timeout_ms)
{
    auto window = std::make_unique<VideoCutApp>();
    window->show();
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get(), timeout_ms))
        return nullptr;
    return window;
}
