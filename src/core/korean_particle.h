#pragma once
// Korean particles after a name: the form depends on whether the name's last syllable, as it is
// read aloud, ends in a consonant ("영상을", "파일을" but "비디오를", "mp4를", "L로").
#include <QString>

enum class Particle {
    IGa,     // 이 / 가
    EulReul, // 을 / 를
    EunNeun, // 은 / 는
    GwaWa,   // 과 / 와
    EuroRo,  // 으로 / 로 (로 also after ㄹ)
};

// How the last readable character of a word ends when read aloud.
enum class FinalSound {
    None,    // a vowel: 비디오, "mp4" (사), "P" (피)
    Rieul,   // ㄹ: 파일, "L" (엘), "1" (일)
    Other,   // any other consonant: 영상, "M" (엠), "3" (삼)
    Unknown, // nothing readable: empty, symbols, other scripts
};

// Trailing quotes, brackets, blanks and punctuation are skipped; Latin letters and digits count
// by their Korean reading, a run of digits by how it is read as a number ("10" 십, "100" 백).
FinalSound final_sound(const QString &word);

// The particle's form for the word; for a word with nothing readable at its end, both forms
// ("이(가)").
QString particle_for(const QString &word, Particle particle);
// The word followed by its particle: "영상을", "'재생 / 일시정지'와".
QString with_particle(const QString &word, Particle particle);
