#pragma once
// Reads a log file back as records (time, level, message), for the log and start-up tests.
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct LogRecord
{
    QString time;
    QString level;
    QString message;
};

// A line that opens a record; the lines up to the next such line belong to its message.
inline QList<LogRecord> read_log_records(const QString &path, QString *raw = nullptr)
{
    static const QRegularExpression head(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3}) - "
                       "(DEBUG|INFO|WARNING|ERROR|CRITICAL) - (.*)$"));
    QList<LogRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QString text = QString::fromUtf8(file.readAll());
    if (raw)
        *raw = text;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch())
            records.append({m.captured(1), m.captured(2), m.captured(3)});
        else if (!records.isEmpty())
            records.last().message += QLatin1Char('\n') + line;
        else
            records.append({QString(), QString(), line}); // a stray line: shows up in comparisons
    }
    return records;
}

// The messages of the records at one level, in file order.
inline QStringList messages_at(const QList<LogRecord> &records, const QString &level)
{
    QStringList out;
    for (const LogRecord &r : records) {
        if (r.level == level)
            out << r.message;
    }
    return out;
}
