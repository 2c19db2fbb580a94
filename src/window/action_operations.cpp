#include "window/action_operations.h"

#include "window/video_cut_app.h"

#include <cstring>

const std::array<ActionOperation, ACTION_COUNT> ACTION_OPERATIONS = {{
    {"play_pause", &VideoCutApp::play_video, nullptr},
    {"mark_start", &VideoCutApp::set_start_marker, nullptr},
    {"mark_end", &VideoCutApp::set_end_marker, nullptr},
    {"prev_frame", &VideoCutApp::seek_prev_frame, nullptr},
    {"next_frame", &VideoCutApp::seek_next_frame, nullptr},
    {"play_selection", &VideoCutApp::play_selection, nullptr},
    {"open_file", &VideoCutApp::open_file, nullptr},
    {"export", &VideoCutApp::save_cut, nullptr},
    {"open_settings", &VideoCutApp::open_settings, nullptr},
    {"open_export_folder", &VideoCutApp::open_export_folder, nullptr},
    {"seek_back_1s", &VideoCutApp::seek_back_1s, nullptr},
    {"seek_forward_1s", &VideoCutApp::seek_forward_1s, nullptr},
    {"seek_back_5s", &VideoCutApp::seek_back_5s, nullptr},
    {"seek_forward_5s", &VideoCutApp::seek_forward_5s, nullptr},
    {"go_to_start", &VideoCutApp::go_to_start_marker, nullptr},
    {"go_to_end", &VideoCutApp::go_to_end_marker, nullptr},
    {"volume_up", &VideoCutApp::volume_up, nullptr},
    {"volume_down", &VideoCutApp::volume_down, nullptr},
    {"mute", &VideoCutApp::toggle_mute, nullptr},
    {"crop_free", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_source", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_16_9", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_9_16", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_1_1", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_4_5", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_4_3", nullptr, &VideoCutApp::apply_crop_preset},
    {"crop_reset", &VideoCutApp::reset_crop, nullptr},
}};

const ActionOperation *operation_of(const ShortcutAction &action)
{
    for (const ActionOperation &bound : ACTION_OPERATIONS) {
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
    if (bound->operation)
        (window.*bound->operation)();
    else if (bound->keyed_operation)
        (window.*bound->keyed_operation)(QString::fromLatin1(action.argument));
}
