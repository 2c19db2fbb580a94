#include "core/action_table.h"

// constexpr: filled in before any other file's start-up code reads it (DEFAULT_SHORTCUTS does).
// No default lies on an arrow key with Shift or Alt or none: those move and size the crop while
// the pointer is over the picture.
constexpr std::array<ShortcutAction, ACTION_COUNT> ACTION_TABLE = {{
    {"play_pause", "Space", nullptr, "재생 / 일시정지"},
    {"mark_start", "1", nullptr, "시작점 설정"},
    {"mark_end", "2", nullptr, "종료점 설정"},
    {"prev_frame", "3", nullptr, "이전 프레임"},
    {"next_frame", "4", nullptr, "다음 프레임"},
    {"play_selection", "P", nullptr, "구간 재생"},
    {"open_file", "Ctrl+O", nullptr, "영상 열기"},
    {"export", "Ctrl+E", nullptr, "비디오 내보내기"},
    {"open_settings", "Ctrl+,", nullptr, "설정 열기"},
    {"open_export_folder", "Ctrl+Shift+O", nullptr, "내보낸 폴더 열기"},
    {"seek_back_1s", "Ctrl+Left", nullptr, "1초 뒤로"},
    {"seek_forward_1s", "Ctrl+Right", nullptr, "1초 앞으로"},
    {"seek_back_5s", "Ctrl+Shift+Left", nullptr, "5초 뒤로"},
    {"seek_forward_5s", "Ctrl+Shift+Right", nullptr, "5초 앞으로"},
    {"go_to_start", "Home", nullptr, "시작점으로 이동"},
    {"go_to_end", "End", nullptr, "종료점으로 이동"},
    {"volume_up", "Ctrl+Up", nullptr, "소리 크게"},
    {"volume_down", "Ctrl+Down", nullptr, "소리 작게"},
    {"mute", "M", nullptr, "음소거 / 해제"},
    {"crop_free", "Ctrl+1", "free", "자르기 비율: 자유"},
    {"crop_source", "Ctrl+2", "source", "자르기 비율: 원본"},
    {"crop_16_9", "Ctrl+3", "16:9", "자르기 비율: 16:9"},
    {"crop_9_16", "Ctrl+4", "9:16", "자르기 비율: 9:16"},
    {"crop_1_1", "Ctrl+5", "1:1", "자르기 비율: 1:1"},
    {"crop_4_5", "Ctrl+6", "4:5", "자르기 비율: 4:5"},
    {"crop_4_3", "Ctrl+7", "4:3", "자르기 비율: 4:3"},
    {"crop_reset", "Ctrl+0", nullptr, "자르기: 전체 영역"},
}};

const ShortcutAction *find_action(const QString &action_key)
{
    for (const ShortcutAction &action : ACTION_TABLE) {
        if (action_key == QLatin1String(action.key))
            return &action;
    }
    return nullptr;
}

QString default_shortcut_for(const QString &action_key)
{
    const ShortcutAction *action = find_action(action_key);
    return action ? QString::fromLatin1(action->default_keys) : QString();
}
