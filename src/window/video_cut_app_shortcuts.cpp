// Keyboard shortcuts: every action of the action table as a window shortcut.
#include "window/video_cut_app.h"

#include "core/action_table.h"
#include "core/key_sequence_text.h"
#include "window/action_operations.h"

#include <QShortcut>

QString VideoCutApp::action_keys(const QString &action_key) const
{
    const auto found = shortcuts.constFind(action_key);
    return found != shortcuts.cend() ? *found : default_shortcut_for(action_key);
}

void VideoCutApp::apply_shortcuts()
{
    // The old objects may be the sender of the key press being handled right now, so they go
    // once control is back in the event loop.
    for (QShortcut *old_shortcut : std::as_const(_shortcut_objects))
        old_shortcut->deleteLater();
    _shortcut_objects.clear();

    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString text = action_keys(QString::fromLatin1(action.key));
        auto *shortcut = new QShortcut(key_sequence_from_text(text), this);
        const ShortcutAction *bound = &action;
        connect(
            shortcut, &QShortcut::activated, this, [this, bound] { run_action(*this, *bound); });
        _shortcut_objects.append(shortcut);
    }
    update_transport_tooltips();
}
