#pragma once
// Cuts a byte stream into lines for the log: each piece ends at a line end or at a size limit.
#include <QByteArray>
#include <QString>
#include <QStringList>

class LineSplitter final
{
public:
    // A line longer than this is handed on in pieces, so a stream without line ends cannot grow
    // the buffer without bound.
    static constexpr qsizetype MAX_PIECE = 64 * 1024;

    // Takes the next bytes of the stream and returns the lines they complete, decoded as UTF-8,
    // without their line ends ("\n", "\r" and "\r\n" each end a line).
    QStringList feed(const QByteArray &bytes);
    // Returns what is left after the last line end (empty when nothing is pending).
    QString finish();

private:
    QByteArray pending;
};
