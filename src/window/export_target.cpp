/*
 * Chooses the save dialog's starting folder and a free file name, then asks the user and returns a
 * path with an extension. The proposals only look at the disk and create nothing.
 */
#include "window/export_target.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

QString proposed_export_folder(const QString &last_export_folder, const QString &source_path)
{
    // A folder since deleted, or a path that is now a file, fails isDir and falls through to the
    // source's folder.
    if (!last_export_folder.isEmpty() && QFileInfo(last_export_folder).isDir())
        return QDir::cleanPath(last_export_folder);
    if (!source_path.isEmpty()) {
        const QString folder = QFileInfo(source_path).absolutePath();
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(folder);
    }
    return QDir::homePath();
}

QString proposed_export_name(const QString &folder, const QString &source_path)
{
    // Only the last extension is dropped: "trip.day1.mkv" proposes "trip.day1_cut.mp4". A name
    // such as ".mkv" leaves nothing, hence the fallback.
    QString stem = QFileInfo(source_path).completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("clip");
    const QDir dir(folder);
    QString name = stem + QStringLiteral("_cut.mp4");
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1_cut_%2.mp4").arg(stem).arg(n);
    return name;
}

QString with_mp4_extension(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    // "clip." and ".hidden" count as names without an extension, as the drop rule reads them.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must be neither first nor last, with something other than dots before it: "clip.mkv"
    // passes, while "clip.", ".hidden" and "...a" do not.
    const bool has_extension
        = dot > 0 && dot < name.size() - 1
          && name.left(dot).contains(QRegularExpression(QStringLiteral("[^.]")));
    if (has_extension)
        return path;
    QString result = path;
    // Takes off the closing dot, so "clip." becomes "clip.mp4" and not "clip..mp4".
    if (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result + QStringLiteral(".mp4");
}

QString ask_export_target(QWidget *parent, const QString &folder, const QString &name)
{
    QFileDialog dialog(
        parent, QStringLiteral("편집된 영상 저장"), folder, QStringLiteral("비디오 파일 (*.mp4)"));
    dialog.setObjectName(QStringLiteral("exportSaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    dialog.selectFile(name);
    // Cancelling and an accepted dialog without a file both give the empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return with_mp4_extension(dialog.selectedFiles().first());
}
