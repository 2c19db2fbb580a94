#include "test_main.h"

#include "app/startup.h"

void prepare_test_process()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_web_engine();
}
