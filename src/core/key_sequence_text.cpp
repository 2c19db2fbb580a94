/*
 * Converts both ways through PortableText, so stored shortcuts do not depend on the platform's own
 * key names.
 */
#include "core/key_sequence_text.h"

QKeySequence key_sequence_from_text(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // One unknown chord discards the whole sequence, valid chords included.
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return {};
    }
    return sequence;
}

QString key_sequence_to_text(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}
