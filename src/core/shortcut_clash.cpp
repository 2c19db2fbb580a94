/*
 * Compares the key sequences of every two bindings and reports the pairs in which one sequence
 * starts the other. clashing_actions flattens those pairs into a set, so an action that clashes
 * several times appears once.
 */
#include "core/shortcut_clash.h"

namespace {

// True when the shorter sequence is the start of the longer one (or both are equal).
bool overlaps(const QKeySequence &a, const QKeySequence &b)
{
    // Without this test an empty sequence would count as the start of any other, because the loop
    // below would find nothing to compare.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QKeySequence &shorter = a.count() <= b.count() ? a : b;
    const QKeySequence &longer = a.count() <= b.count() ? b : a;
    for (int i = 0; i < shorter.count(); ++i) {
        if (shorter[i] != longer[i])
            return false;
    }
    return true;
}

} // namespace

QList<ShortcutClash> shortcut_clashes(const QList<ActionBinding> &bindings)
{
    QList<ShortcutClash> clashes;
    for (qsizetype i = 0; i < bindings.size(); ++i) {
        for (qsizetype j = i + 1; j < bindings.size(); ++j) {
            if (overlaps(bindings[i].second, bindings[j].second))
                clashes.append({bindings[i].first, bindings[j].first});
        }
    }
    return clashes;
}

QSet<QString> clashing_actions(const QList<ShortcutClash> &clashes)
{
    QSet<QString> actions;
    for (const ShortcutClash &clash : clashes) {
        actions.insert(clash.first);
        actions.insert(clash.second);
    }
    return actions;
}
