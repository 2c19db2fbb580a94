/*
 * Finds the first program clock reference of a transport stream and returns it in microseconds.
 * The packet size and the first sync byte are worked out first, then the packets are walked at
 * that stride until one carries a clock. The path overload feeds the start of the file to the one
 * that takes bytes.
 */
#include "media/transport_clock.h"

#include <QFile>

namespace {

constexpr char SYNC = 0x47;

// Packet size and offset of the first sync byte, when the data looks like a transport stream.
std::optional<std::pair<int, int>> packet_layout(const QByteArray &data)
{
    for (const int size : {188, 192}) {
        const int lead = size - 188;
        for (int start = lead; start < size + lead && start < data.size(); ++start) {
            bool steady = true;
            int checked = 0;
            for (qsizetype at = start; at < data.size() && checked < 8; at += size, ++checked)
                if (data[at] != SYNC) {
                    steady = false;
                    break;
                }
            // A lone 0x47 may be payload, so at least three in step are required, and up to eight
            // are checked.
            if (steady && checked >= 3)
                return std::make_pair(size, start);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> first_clock_reference_us(const QByteArray &data)
{
    const auto layout = packet_layout(data);
    if (!layout)
        return std::nullopt;
    const auto [size, start] = *layout;
    for (qsizetype at = start; at + 188 <= data.size(); at += size) {
        const auto *packet = reinterpret_cast<const unsigned char *>(data.constData() + at);
        if (packet[0] != 0x47)
            continue;
        const bool has_adaptation = (packet[3] & 0x20) != 0;
        // The adaptation field needs seven bytes: one of flags and six of clock.
        if (!has_adaptation || packet[4] < 7 || !(packet[5] & 0x10))
            continue;
        const unsigned char *pcr = packet + 6;
        // The base is 33 bits at 90 kHz, four whole bytes and the top bit of the fifth; 180000
        // gives 2000000.
        const qint64 base = (qint64(pcr[0]) << 25) | (qint64(pcr[1]) << 17) | (qint64(pcr[2]) << 9)
                            | (qint64(pcr[3]) << 1) | (pcr[4] >> 7);
        return base * 1000000 / 90000; // the 27 MHz extension is finer than a microsecond matters
    }
    return std::nullopt;
}

std::optional<qint64> first_clock_reference_us(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A clock that first appears after these 4 MiB is not found.
    return first_clock_reference_us(file.read(4 * 1024 * 1024));
}
