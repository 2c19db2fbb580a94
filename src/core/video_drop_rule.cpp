/*
 * Decides which dragged files a drop area takes and extracts the path from a drop. On entering,
 * handle_video_drag_enter asks accepted_drag_path, which takes the path from dropped_path and
 * tests its extension against video_extensions. A drop goes through dropped_path alone. The same
 * list also feeds the open dialog's filter, so an extension added there reaches both.
 */
#include "core/video_drop_rule.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString drop_extension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot (-1) and one whose only dot comes first (0), so ".mp4" has no
    // extension.
    if (dot <= 0)
        return {};
    // The dot counts only when a character other than a dot stands somewhere before it.
    bool has_other = false;
    // For "..mp4" the last dot is at index 1 with only a dot before it, so the result is empty;
    // "a.b.MP4" passes and gives ".mp4".
    for (qsizetype i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.')) {
            has_other = true;
            break;
        }
    }
    if (!has_other)
        return {};
    return name.mid(dot).toLower();
}

const QStringList &video_extensions()
{
    static const QStringList extensions = {QStringLiteral(".mp4"),
                                           QStringLiteral(".avi"),
                                           QStringLiteral(".mov"),
                                           QStringLiteral(".mkv"),
                                           QStringLiteral(".wmv"),
                                           QStringLiteral(".flv"),
                                           QStringLiteral(".webm"),
                                           QStringLiteral(".m4v"),
                                           QStringLiteral(".ts"),
                                           QStringLiteral(".m2ts"),
                                           QStringLiteral(".mts"),
                                           QStringLiteral(".mpg"),
                                           QStringLiteral(".mpeg"),
                                           QStringLiteral(".vob"),
                                           QStringLiteral(".3gp")};
    return extensions;
}

QString video_name_filter()
{
    QStringList patterns;
    for (const QString &extension : video_extensions())
        patterns << QLatin1Char('*') + extension;
    return QStringLiteral("비디오 파일 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool is_video_extension(const QString &extension)
{
    // The comparison is case-sensitive, so callers pass the lower-cased form that drop_extension
    // returns.
    return video_extensions().contains(extension);
}

std::optional<QString> dropped_path(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    // Only the first URL decides: if it is remote, the whole drag is refused even when local files
    // follow.
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

std::optional<QString> accepted_drag_path(const QMimeData *data)
{
    const auto path = dropped_path(data);
    if (!path || !is_video_extension(drop_extension(*path)))
        return std::nullopt;
    return path;
}

void handle_video_drag_enter(QDragEnterEvent *event)
{
    // Tests that a path is present, not that it is non-empty; accepted_drag_path has already
    // refused paths without a listed extension.
    if (accepted_drag_path(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

std::optional<QString> handle_video_drop(QDropEvent *event)
{
    // The drop itself is left unaccepted; the caller hands the path on.
    return dropped_path(event->mimeData());
}
