// Korean particles after names: the form follows the last syllable as it is read aloud.
#include "core/korean_particle.h"

#include <QTest>

// Checks particle_for and with_particle against a table of words. Each row pairs a word with one
// of four lists of expected forms, depending on whether its last readable sound ends in a
// consonant, a vowel or ㄹ, or cannot be known.
class ParticlesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each word with its five particles: 이/가, 을/를, 은/는, 과/와, 으로/로.
    void particles_follow_the_last_sound_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("forms");
        // The order in these four lists is fixed: it must match the particles array in the test
        // below, which compares by position.
        const QStringList consonant = {QStringLiteral("이"),
                                       QStringLiteral("을"),
                                       QStringLiteral("은"),
                                       QStringLiteral("과"),
                                       QStringLiteral("으로")};
        const QStringList vowel = {QStringLiteral("가"),
                                   QStringLiteral("를"),
                                   QStringLiteral("는"),
                                   QStringLiteral("와"),
                                   QStringLiteral("로")};
        // ㄹ counts as a final consonant everywhere except in the last slot, where it takes 로 like
        // a vowel.
        const QStringList rieul = {QStringLiteral("이"),
                                   QStringLiteral("을"),
                                   QStringLiteral("은"),
                                   QStringLiteral("과"),
                                   QStringLiteral("로")};
        const QStringList both = {QStringLiteral("이(가)"),
                                  QStringLiteral("을(를)"),
                                  QStringLiteral("은(는)"),
                                  QStringLiteral("과(와)"),
                                  QStringLiteral("(으)로")};
        QTest::newRow("final consonant: 영상") << QStringLiteral("영상") << consonant;
        QTest::newRow("no final: 비디오") << QStringLiteral("비디오") << vowel;
        QTest::newRow("ㄹ takes 로: 파일") << QStringLiteral("파일") << rieul;
        QTest::newRow("label: 재생 / 일시정지") << QStringLiteral("재생 / 일시정지") << vowel;
        QTest::newRow("label: 시작점 설정") << QStringLiteral("시작점 설정") << consonant;
        QTest::newRow("label: 다음 프레임") << QStringLiteral("다음 프레임") << consonant;
        // This and the next row pin both ends of the Hangul syllable block, so a range check that
        // leaves out either end fails.
        QTest::newRow("last of the syllables: 힣") << QStringLiteral("힣") << consonant;
        QTest::newRow("first of the syllables: 가") << QStringLiteral("가") << vowel;
        QTest::newRow("digit 4 (사): mp4") << QStringLiteral("clip.mp4") << vowel;
        QTest::newRow("digit 1 (일)") << QStringLiteral("1") << rieul;
        QTest::newRow("digit 3 (삼)") << QStringLiteral("Ctrl+3") << consonant;
        QTest::newRow("digit 6 (육)") << QStringLiteral("6") << consonant;
        QTest::newRow("digit 8 (팔)") << QStringLiteral("8") << rieul;
        QTest::newRow("digit 0 alone (영)") << QStringLiteral("0") << consonant;
        QTest::newRow("10 (십)") << QStringLiteral("10") << consonant;
        QTest::newRow("100 (백)") << QStringLiteral("100") << consonant;
        // A number is read as a whole: the zeros turn 2 into 이천, which ends in ㄴ, while 2 alone
        // would end in a vowel.
        QTest::newRow("2000 (이천)") << QStringLiteral("2000") << consonant;
        QTest::newRow("12 (십이)") << QStringLiteral("12") << vowel;
        // Latin letters go by their English names, in either case: L is 엘 and r is 알, both ending
        // in ㄹ.
        QTest::newRow("letter L (엘)") << QStringLiteral("L") << rieul;
        QTest::newRow("letter r (알)") << QStringLiteral("mp3_r") << rieul;
        QTest::newRow("letter M (엠)") << QStringLiteral("M") << consonant;
        QTest::newRow("letter n (엔)") << QStringLiteral("Ctrl+N") << consonant;
        QTest::newRow("letter P (피)") << QStringLiteral("P") << vowel;
        QTest::newRow("extension .mkv (브이)") << QStringLiteral("movie.mkv") << vowel;
        QTest::newRow("backup .bak (케이)") << QStringLiteral("shortcuts_config.json.bak") << vowel;
        // The closing quote and bracket have no sound, so the P before them decides: 피 ends in a
        // vowel.
        QTest::newRow("quotes and brackets skipped") << QStringLiteral("'구간 재생 (P)'") << vowel;
        QTest::newRow("Korean name with spaces after") << QStringLiteral("영상 ") << consonant;
        QTest::newRow("nothing readable: empty") << QString() << both;
        QTest::newRow("nothing readable: symbols") << QStringLiteral("✕ …") << both;
        // Chinese characters get no guessed reading, so both forms are written out.
        QTest::newRow("other script") << QStringLiteral("映像") << both;
    }
    void particles_follow_the_last_sound()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, forms);
        const Particle particles[] = {
            Particle::IGa, Particle::EulReul, Particle::EunNeun, Particle::GwaWa, Particle::EuroRo};
        QStringList got;
        for (Particle particle : particles)
            got << particle_for(word, particle);
        // Comparing whole lists checks all five particles of a word at once.
        QCOMPARE(got, forms);
        // Slot 1 is 을/를. The word is kept as it is, so "영상 " with its trailing blank becomes "영상
        // 을".
        QCOMPARE(with_particle(word, Particle::EulReul), word + forms.at(1));
    }
};

// Only plain string functions are tested, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(ParticlesTest)
#include "tst_particles.moc"
