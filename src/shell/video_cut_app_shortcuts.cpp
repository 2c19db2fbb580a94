// Keyboard shortcuts: the six actions of the action table as window shortcuts.
#include "shell/video_cut_app.h"

#include "settings/key_sequence_text.h"
#include "shell/action_table.h"

#include <QShortcut>

void VideoCutApp::apply_shortcuts()
{
    // The old objects may be the sender of the key press being handled right now, so they go
    // once control is back in the event loop.
    for (QShortcut *old_shortcut : std::as_const(_shortcut_objects))
        old_shortcut->deleteLater();
    _shortcut_objects.clear();

    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        const auto found = shortcuts.constFind(key);
        const QString text
            = found != shortcuts.cend() ? *found : QString::fromLatin1(action.default_keys);
        auto *shortcut = new QShortcut(key_sequence_from_text(text), this);
        connect(shortcut, &QShortcut::activated, this, action.operation);
        _shortcut_objects.append(shortcut);
    }
    update_transport_tooltips();
}
