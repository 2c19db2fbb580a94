#pragma once
// Settings files as the program writes them: the actions after the first six, with their
// defaults. A file of an older version, with the six alone, gets them appended on loading.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

inline constexpr char LATER_ACTIONS[]
    = R"("open_file": "Ctrl+O", "export": "Ctrl+E", "open_settings": "Ctrl+,", )"
      R"("open_export_folder": "Ctrl+Shift+O", )"
      R"("seek_back_1s": "Ctrl+Left", "seek_forward_1s": "Ctrl+Right", )"
      R"("seek_back_5s": "Ctrl+Shift+Left", "seek_forward_5s": "Ctrl+Shift+Right", )"
      R"("go_to_start": "Home", "go_to_end": "End", "volume_up": "Ctrl+Up", )"
      R"("volume_down": "Ctrl+Down", "mute": "M", "crop_free": "Ctrl+1", )"
      R"("crop_source": "Ctrl+2", "crop_16_9": "Ctrl+3", "crop_9_16": "Ctrl+4", )"
      R"("crop_1_1": "Ctrl+5", "crop_4_5": "Ctrl+6", "crop_4_3": "Ctrl+7", "crop_reset": "Ctrl+0")";

// The text with the later actions after "play_selection", the last of the first six.
inline QString with_later_actions(const QString &text)
{
    QString result = text;
    static const QRegularExpression last_of_six(QStringLiteral(R"(("play_selection": "[^"]*")\})"));
    return result.replace(last_of_six,
                          QStringLiteral("\\1, ") + QString::fromLatin1(LATER_ACTIONS)
                              + QStringLiteral("}"));
}

inline QByteArray with_later_actions(const QByteArray &text)
{
    return with_later_actions(QString::fromUtf8(text)).toUtf8();
}
