#include "shell/action_table.h"

#include "shell/video_cut_app.h"

// constexpr: filled in before any other file's start-up code reads it (DEFAULT_SHORTCUTS does).
constexpr std::array<ShortcutAction, 6> ACTION_TABLE = {{
    {"play_pause", "Space", &VideoCutApp::play_video, "재생 / 일시정지"},
    {"mark_start", "1", &VideoCutApp::set_start_marker, "시작점 설정"},
    {"mark_end", "2", &VideoCutApp::set_end_marker, "종료점 설정"},
    {"prev_frame", "3", &VideoCutApp::seek_prev_frame, "이전 프레임"},
    {"next_frame", "4", &VideoCutApp::seek_next_frame, "다음 프레임"},
    {"play_selection", "P", &VideoCutApp::play_selection, "구간 재생"},
}};

QString default_shortcut_for(const QString &action_key)
{
    for (const ShortcutAction &action : ACTION_TABLE) {
        if (action_key == QLatin1String(action.key))
            return QString::fromLatin1(action.default_keys);
    }
    return {};
}
