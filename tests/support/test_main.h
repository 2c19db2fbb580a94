#pragma once
// A test main for suites that build widgets with WebEngine: the set-up WebEngine needs comes
// before the QApplication exists.
#include <QApplication>
#include <QTest>

void prepare_test_process();

#define TALONTRIM_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        prepare_test_process();                                                                    \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
