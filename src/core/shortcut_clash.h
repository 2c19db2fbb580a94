#pragma once
// Bindings that would silence each other: Qt fires neither of two shortcuts with the same keys,
// and a sequence that starts another one ("Ctrl+K" and "Ctrl+K, Ctrl+C") keeps the shorter one
// waiting for more keys.
#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

using ActionBinding = QPair<QString, QKeySequence>; // action key, its keys (empty: none)
using ShortcutClash = QPair<QString, QString>;      // two action keys, in binding order

// Every pair of actions whose bindings clash, in binding order. Empty bindings clash with none.
QList<ShortcutClash> shortcut_clashes(const QList<ActionBinding> &bindings);
// The action keys that take part in any clash.
QSet<QString> clashing_actions(const QList<ShortcutClash> &clashes);
