/*
 * Binds the text key of each keyboard action to a call on the window. run_action looks the action
 * up through operation_of and calls whichever of the row's two function pointers is set. The
 * lambdas capture nothing, which lets them convert to plain function pointers; what they need
 * arrives as arguments.
 */
#include "window/action_operations.h"

#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/video_cut_app.h"

#include <cstring>

// A row sets one of the two pointers and leaves the other null. The array has ACTION_COUNT places:
// a surplus row does not compile, but a forgotten one leaves a null key at the end, which strcmp
// must not be given.
const std::array<ActionOperation, ACTION_COUNT> ACTION_OPERATIONS = {{
    {"play_pause", [](VideoCutApp &w) { w.play_video(); }, nullptr},
    {"mark_start", [](VideoCutApp &w) { w.set_start_marker(); }, nullptr},
    {"mark_end", [](VideoCutApp &w) { w.set_end_marker(); }, nullptr},
    {"prev_frame", [](VideoCutApp &w) { w.seek_prev_frame(); }, nullptr},
    {"next_frame", [](VideoCutApp &w) { w.seek_next_frame(); }, nullptr},
    {"play_selection", [](VideoCutApp &w) { w.play_selection(); }, nullptr},
    {"open_file", [](VideoCutApp &w) { w.open_file(); }, nullptr},
    {"export", [](VideoCutApp &w) { w.save_cut(); }, nullptr},
    {"open_settings", [](VideoCutApp &w) { w.open_settings(); }, nullptr},
    {"open_export_folder", [](VideoCutApp &w) { w.exporter()->open_export_folder(); }, nullptr},
    {"seek_back_1s", [](VideoCutApp &w) { w.seek_back_1s(); }, nullptr},
    {"seek_forward_1s", [](VideoCutApp &w) { w.seek_forward_1s(); }, nullptr},
    {"seek_back_5s", [](VideoCutApp &w) { w.seek_back_5s(); }, nullptr},
    {"seek_forward_5s", [](VideoCutApp &w) { w.seek_forward_5s(); }, nullptr},
    {"go_to_start", [](VideoCutApp &w) { w.go_to_start_marker(); }, nullptr},
    {"go_to_end", [](VideoCutApp &w) { w.go_to_end_marker(); }, nullptr},
    {"volume_up", [](VideoCutApp &w) { w.volume_up(); }, nullptr},
    {"volume_down", [](VideoCutApp &w) { w.volume_down(); }, nullptr},
    {"mute", [](VideoCutApp &w) { w.toggle_mute(); }, nullptr},
    {"crop_free",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         // The key here is the action's argument, not the row's own key, so the preset applied is
         // decided by the action that was passed in.
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_source",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_16_9",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_9_16",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_1_1",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_4_5",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_4_3",
     nullptr,
     [](VideoCutApp &w, const QString &key) {
         w.crop_controls()->apply_preset(key);
     }},
    {"crop_reset", [](VideoCutApp &w) { w.crop_controls()->reset(); }, nullptr},
}};

const ActionOperation *operation_of(const ShortcutAction &action)
{
    for (const ActionOperation &bound : ACTION_OPERATIONS) {
        // Compares the characters, since equal keys from two tables need not share an address.
        if (std::strcmp(bound.key, action.key) == 0)
            return &bound;
    }
    return nullptr;
}

void run_action(VideoCutApp &window, const ShortcutAction &action)
{
    const ActionOperation *bound = operation_of(action);
    if (!bound)
        return;
    // The argument is read only for a keyed operation, so plain actions need not carry one.
    if (bound->operation)
        bound->operation(window);
    else if (bound->keyed_operation)
        bound->keyed_operation(window, QString::fromLatin1(action.argument));
}
