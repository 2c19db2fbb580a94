#pragma once
// Qt's own messages (qDebug, qInfo, qWarning, qCritical, qFatal, from Qt and its modules) as log
// records at their own levels, in place of lines on standard error.
#include <QtGlobal>

#include "core/log.h"

// DEBUG, INFO, WARNING, ERROR; a fatal message is CRITICAL.
LogLevel qt_message_level(QtMsgType type);

// Installs the handler that writes each message as one record, with its category in front as Qt
// prints it ("qt.qpa.xcb: ..."). In development mode the log's console output shows it on
// standard error as before.
void install_qt_message_log();
