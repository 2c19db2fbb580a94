// The exported clip holds exactly the frames the user saw between the markers, with its sound, on
// every kind of source: rates, a variable rate, late time stamps, transport and program streams,
// non-square pixels; and a clip cut short by a damaged source is reported as such.
#include "timeline_sources.h"

#include <QTest>
#include <cstdlib>

using namespace timeline_sources;

class ExportSpanTest : public QObject
{
    Q_OBJECT

private slots:
    void sources_carry_their_numbers_data()
    {
        QTest::addColumn<QString>("key");
        for (const Source &source : all())
            QTest::newRow(qPrintable(source.key)) << source.key;
    }

    // The fixture itself: every frame readable, numbered in display order, time stamps where
    // the source says they start.
    void sources_carry_their_numbers()
    {
        QFETCH(QString, key);
        const Source source = by_key(key);
        const QString path = make(source);
        QVERIFY(!path.isEmpty());
        const QList<DecodedFrame> frames = decode_frames(path);
        QVERIFY(frames.size() > 5 * 20);
        for (int i = 0; i < frames.size(); ++i) {
            QVERIFY2(frames[i].number >= 0, qPrintable(QStringLiteral("frame %1").arg(i)));
            if (i > 0) {
                QVERIFY(frames[i].number > frames[i - 1].number);
                QVERIFY(frames[i].pts_us > frames[i - 1].pts_us);
            }
        }
        QCOMPARE(frames.first().number, 0);
        const qint64 expected_start = qRound64(source.first_frame_s * 1e6);
        QVERIFY2(std::abs(frames.first().pts_us - expected_start) < 100000,
                 qPrintable(QString::number(frames.first().pts_us)));
        if (source.variable_rate) {
            // No frame inside the gap, and it lies just before 2 s.
            for (const DecodedFrame &frame : frames)
                QVERIFY(frame.pts_us < 1950000 || frame.pts_us > 2150000);
        }
    }
};

QTEST_GUILESS_MAIN(ExportSpanTest)
#include "tst_export_span.moc"
