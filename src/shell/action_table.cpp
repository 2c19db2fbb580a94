/*
 * Holds the central list of user actions and the functions that look them up and run them. Each
 * row ties a settings key to its default keys, its label and a member function of VideoCutApp,
 * either one without arguments or the crop function with a preset name. The settings file, the
 * shortcut dialog and the defaults all walk this table, so one new row reaches all of them. Row
 * order is also the order of the rows in the dialog. run_action() picks the kind of call by
 * looking at which function pointer is set.
 */
#include "shell/action_table.h"

#include "shell/video_cut_app.h"

namespace {

// Makes a row whose operation takes no argument; the two null members are the keyed operation and
// its argument. It has to stay constexpr, because ACTION_TABLE is a constant expression built from
// its results.
constexpr ShortcutAction plain(const char *key,
                               const char *default_keys,
                               void (VideoCutApp::*operation)(),
                               const char *label)
{
    return {key, default_keys, operation, nullptr, nullptr, label};
}

// Makes a row that shares one function with the other crop presets and differs by the text passed
// to it. The null operation is what tells run_action() to take the keyed path, so it must not be
// filled in here.
constexpr ShortcutAction
crop_preset(const char *key, const char *default_keys, const char *preset, const char *label)
{
    return {key, default_keys, nullptr, &VideoCutApp::apply_crop_preset, preset, label};
}

} // namespace

// constexpr: filled in before any other file's start-up code reads it (DEFAULT_SHORTCUTS does).
// No default lies on an arrow key with Shift or Alt or none: those move and size the crop while
// the pointer is over the picture.
constexpr std::array<ShortcutAction, ACTION_COUNT> ACTION_TABLE = {{
    plain("play_pause", "Space", &VideoCutApp::play_video, "재생 / 일시정지"),
    plain("mark_start", "1", &VideoCutApp::set_start_marker, "시작점 설정"),
    plain("mark_end", "2", &VideoCutApp::set_end_marker, "종료점 설정"),
    plain("prev_frame", "3", &VideoCutApp::seek_prev_frame, "이전 프레임"),
    plain("next_frame", "4", &VideoCutApp::seek_next_frame, "다음 프레임"),
    plain("play_selection", "P", &VideoCutApp::play_selection, "구간 재생"),
    plain("open_file", "Ctrl+O", &VideoCutApp::open_file, "영상 열기"),
    plain("export", "Ctrl+E", &VideoCutApp::save_cut, "비디오 내보내기"),
    plain("open_settings", "Ctrl+,", &VideoCutApp::open_settings, "설정 열기"),
    plain(
        "open_export_folder", "Ctrl+Shift+O", &VideoCutApp::open_export_folder, "내보낸 폴더 열기"),
    plain("seek_back_1s", "Ctrl+Left", &VideoCutApp::seek_back_1s, "1초 뒤로"),
    plain("seek_forward_1s", "Ctrl+Right", &VideoCutApp::seek_forward_1s, "1초 앞으로"),
    plain("seek_back_5s", "Ctrl+Shift+Left", &VideoCutApp::seek_back_5s, "5초 뒤로"),
    plain("seek_forward_5s", "Ctrl+Shift+Right", &VideoCutApp::seek_forward_5s, "5초 앞으로"),
    plain("go_to_start", "Home", &VideoCutApp::go_to_start_marker, "시작점으로 이동"),
    plain("go_to_end", "End", &VideoCutApp::go_to_end_marker, "종료점으로 이동"),
    plain("volume_up", "Ctrl+Up", &VideoCutApp::volume_up, "소리 크게"),
    plain("volume_down", "Ctrl+Down", &VideoCutApp::volume_down, "소리 작게"),
    plain("mute", "M", &VideoCutApp::toggle_mute, "음소거 / 해제"),
    crop_preset("crop_free", "Ctrl+1", "free", "자르기 비율: 자유"),
    crop_preset("crop_source", "Ctrl+2", "source", "자르기 비율: 원본"),
    crop_preset("crop_16_9", "Ctrl+3", "16:9", "자르기 비율: 16:9"),
    crop_preset("crop_9_16", "Ctrl+4", "9:16", "자르기 비율: 9:16"),
    crop_preset("crop_1_1", "Ctrl+5", "1:1", "자르기 비율: 1:1"),
    crop_preset("crop_4_5", "Ctrl+6", "4:5", "자르기 비율: 4:5"),
    crop_preset("crop_4_3", "Ctrl+7", "4:3", "자르기 비율: 4:3"),
    plain("crop_reset", "Ctrl+0", &VideoCutApp::reset_crop, "자르기: 전체 영역"),
}};

// Calls the row's function on window. A row without an operation must have both a keyed operation
// and an argument, as crop_preset() ensures, since neither is checked. For "crop_16_9" the
// operation is null, so apply_crop_preset() receives "16:9"; for "mute" toggle_mute() is called
// directly.
void run_action(VideoCutApp &window, const ShortcutAction &action)
{
    if (action.operation)
        (window.*action.operation)();
    else
        (window.*action.keyed_operation)(QString::fromLatin1(action.argument));
}

// Compares the key exactly, including case, and returns the first match or null. The pointer leads
// into the static table, so it stays valid for the whole run and must not be deleted.
const ShortcutAction *find_action(const QString &action_key)
{
    for (const ShortcutAction &action : ACTION_TABLE) {
        if (action_key == QLatin1String(action.key))
            return &action;
    }
    return nullptr;
}

// Gives "Ctrl+O" for "open_file". An unknown key gives an empty string, the same result as for a
// row whose default is empty, so use find_action() to tell whether an action exists.
QString default_shortcut_for(const QString &action_key)
{
    const ShortcutAction *action = find_action(action_key);
    return action ? QString::fromLatin1(action->default_keys) : QString();
}
