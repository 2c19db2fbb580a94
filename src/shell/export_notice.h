#pragma once
// The short notice beside the export button after a clip was written: its name, length and size,
// and a button that opens its folder. It never blocks; the next export or load replaces it.
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// "4.5초", "1분 05.0초", "1시간 02분 03초": a clip's length for people.
QString format_clip_length(qint64 ms);
// "812 B", "4.2 KB", "18.6 MB", "1.25 GB" (units of 1024).
QString format_file_size(qint64 bytes);
// The notice's one line: "내보내기 완료: clip_cut.mp4 · 4.5초 · 1.2 MB"; with the clip's frame
// count what it holds to the millisecond: "내보내기 완료: clip_cut.mp4 · 135프레임 · 0:04.500 · 1.2
// MB".
QString
export_notice_text(const QString &file_name, qint64 length_ms, qint64 size_bytes, int frames = -1);

class ExportNotice final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportNotice)

public:
    explicit ExportNotice(QWidget *parent = nullptr);

    // Shows the notice for the file at path; a negative length or size is left out.
    void show_export(const QString &path, qint64 length_ms, qint64 size_bytes);
    QString file_path() const { return path; }
    // Hands the file's folder to the desktop's file manager.
    void open_folder() const;

    QLabel *message_label = nullptr;
    QPushButton *openFolderBtn = nullptr;
    QPushButton *closeBtn = nullptr;

private:
    QString path;
};
