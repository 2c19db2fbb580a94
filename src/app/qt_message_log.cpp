#include "app/qt_message_log.h"

#include <QString>

namespace {

void write_qt_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Some of Qt's messages begin or end in blank lines (the web engine's report of its set-up).
    applog::write(qt_message_level(type), qFormatLogMessage(type, context, message.trimmed()));
}

} // namespace

LogLevel qt_message_level(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Critical;
    }
    return LogLevel::Error;
}

void install_qt_message_log()
{
    qInstallMessageHandler(write_qt_message);
}
