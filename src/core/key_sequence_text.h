#pragma once
// Turning stored key-sequence text into key sequences and back, refusing text that names no keys.
#include <QKeySequence>
#include <QString>

// The key sequence that the stored text names. Text that Qt cannot read as keys (an unknown key
// name such as "Ctrl+Foo", a stray emoji, a blank before a key) gives the empty sequence, so it
// binds nothing instead of a sequence of unknown keys.
QKeySequence key_sequence_from_text(const QString &text);

// A key sequence as stored text: Qt's portable form, chords separated by ", "; empty for none.
QString key_sequence_to_text(const QKeySequence &sequence);
