#include "core/korean_particle.h"

namespace {

constexpr char16_t FIRST_SYLLABLE = 0xAC00;
constexpr char16_t LAST_SYLLABLE = 0xD7A3;
constexpr int FINALS = 28;
constexpr int RIEUL_FINAL = 8;

FinalSound syllable_final(char16_t syllable)
{
    const int final_index = (syllable - FIRST_SYLLABLE) % FINALS;
    if (final_index == 0)
        return FinalSound::None;
    return final_index == RIEUL_FINAL ? FinalSound::Rieul : FinalSound::Other;
}

// Letters as spelled out in Korean: 엘 and 알 end in ㄹ, 엠 and 엔 in another consonant, the rest
// in a vowel (에이, 비, 씨, ..., 제트 is read 지 often enough that both end in a vowel).
FinalSound letter_final(char16_t letter)
{
    switch (letter | 0x20) {
    case 'l':
    case 'r':
        return FinalSound::Rieul;
    case 'm':
    case 'n':
        return FinalSound::Other;
    default:
        return FinalSound::None;
    }
}

// 영 일 이 삼 사 오 육 칠 팔 구
FinalSound digit_final(char16_t digit)
{
    switch (digit) {
    case '0':
    case '3':
    case '6':
        return FinalSound::Other;
    case '1':
    case '7':
    case '8':
        return FinalSound::Rieul;
    default:
        return FinalSound::None;
    }
}

// A number ends in the reading of its last non-zero digit, or of the unit its zeros make:
// 십 (ㅂ), 백 (ㄱ), 천 (ㄴ), 만 (ㄴ), 억 (ㄱ), 조 (vowel).
FinalSound number_final(const QString &word, qsizetype end)
{
    qsizetype start = end;
    while (start > 0 && word.at(start - 1).isDigit() && word.at(start - 1).unicode() < 0x80)
        --start;
    qsizetype zeros = 0;
    while (zeros < end - start && word.at(end - 1 - zeros) == QLatin1Char('0'))
        ++zeros;
    if (zeros == 0)
        return digit_final(word.at(end - 1).unicode());
    if (zeros == end - start)
        return FinalSound::Other; // 영
    if (zeros % 4 != 0)
        return FinalSound::Other;                                  // 십, 백, 천
    return zeros % 12 == 0 ? FinalSound::None : FinalSound::Other; // 조; 만, 억
}

bool skipped(QChar c)
{
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

} // namespace

FinalSound final_sound(const QString &word)
{
    qsizetype end = word.size();
    while (end > 0 && skipped(word.at(end - 1)))
        --end;
    if (end == 0)
        return FinalSound::Unknown;
    const char16_t last = word.at(end - 1).unicode();
    if (last >= FIRST_SYLLABLE && last <= LAST_SYLLABLE)
        return syllable_final(last);
    if (last >= '0' && last <= '9')
        return number_final(word, end);
    if ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z'))
        return letter_final(last);
    return FinalSound::Unknown;
}

QString particle_for(const QString &word, Particle particle)
{
    struct Forms
    {
        const char16_t *after_consonant;
        const char16_t *after_vowel;
        const char16_t *both;
    };
    static const Forms forms[] = {
        {u"이", u"가", u"이(가)"},
        {u"을", u"를", u"을(를)"},
        {u"은", u"는", u"은(는)"},
        {u"과", u"와", u"과(와)"},
        {u"으로", u"로", u"(으)로"},
    };
    const Forms &form = forms[int(particle)];
    const FinalSound sound = final_sound(word);
    const char16_t *text = form.both;
    if (sound == FinalSound::None)
        text = form.after_vowel;
    else if (sound == FinalSound::Rieul)
        text = particle == Particle::EuroRo ? form.after_vowel : form.after_consonant;
    else if (sound == FinalSound::Other)
        text = form.after_consonant;
    return QString::fromUtf16(text);
}

QString with_particle(const QString &word, Particle particle)
{
    return word + particle_for(word, particle);
}
