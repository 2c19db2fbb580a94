#include "core/line_splitter.h"

namespace {

// The longest prefix of `bytes` (at most `limit` bytes) that does not cut a UTF-8 sequence.
qsizetype utf8_safe_cut(const QByteArray &bytes, qsizetype limit)
{
    qsizetype cut = limit;
    // Step back over continuation bytes (10xxxxxx), at most three, to the start of the character.
    for (int back = 0; back < 3 && cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80; ++back)
        --cut;
    return cut > 0 ? cut : limit;
}

} // namespace

QStringList LineSplitter::feed(const QByteArray &bytes)
{
    QStringList lines;
    pending += bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const char c = pending.at(i);
        if (c == '\n' || c == '\r') {
            lines << QString::fromUtf8(pending.constData() + start, i - start);
            start = i + 1;
        } else if (i - start >= MAX_PIECE) {
            const qsizetype cut
                = start + utf8_safe_cut(pending.mid(start, MAX_PIECE + 1), MAX_PIECE);
            lines << QString::fromUtf8(pending.constData() + start, cut - start);
            start = cut;
        }
    }
    pending.remove(0, start);
    return lines;
}

QString LineSplitter::finish()
{
    const QString rest = QString::fromUtf8(pending);
    pending.clear();
    return rest;
}
