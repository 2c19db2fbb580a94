#pragma once
// What each keyboard action does in the window.
#include "core/action_table.h"

class VideoCutApp;

struct ActionOperation
{
    const char *key;
    // A plain operation, or one that takes the action's argument (a crop preset's key).
    void (*operation)(VideoCutApp &window);
    void (*keyed_operation)(VideoCutApp &window, const QString &argument);
};

// In the order of ACTION_TABLE, one for each action.
extern const std::array<ActionOperation, ACTION_COUNT> ACTION_OPERATIONS;

// The operation bound to an action, or nullptr for an action the window doesn't know.
const ActionOperation *operation_of(const ShortcutAction &action);

// Runs an action's operation on the window.
void run_action(VideoCutApp &window, const ShortcutAction &action);
