#pragma once
// A test main for suites that build widgets with WebEngine: the set-up WebEngine needs comes
// before the QApplication exists.
#include <QApplication>
#include <QTest>

#include <memory>

class VideoCutApp;

void prepare_test_process();

// A shown main window that is the active window, as keyboard shortcuts need; null when it never
// became active within timeout_ms.
std::unique_ptr<VideoCutApp> make_active_window(int timeout_ms = 30000);

#define TALONTRIM_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        prepare_test_process();                                                                    \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
