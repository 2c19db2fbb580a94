#pragma once
// A test main for suites that build widgets with WebEngine: the set-up WebEngine needs comes
// before the QApplication exists.
#include <QApplication>
#include <QTest>

#include <memory>

class VideoCutApp;

// The offscreen platform unless one is set, a scratch home (HOME and the XDG folders) unless the
// process already has one below the build tree's test homes (CTest gives each suite its own),
// and WebEngine's set-up. argv0 names the scratch home of a suite run by hand.
void prepare_test_process(const char *argv0 = nullptr);

// A shown main window that is the active window, as keyboard shortcuts need; null when it never
// became active within timeout_ms.
std::unique_ptr<VideoCutApp> make_active_window(int timeout_ms = 30000);

#define TALONTRIM_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        prepare_test_process(argv[0]);                                                             \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
