#pragma once
// The short notice beside the export button after a clip was written: its name, length and size,
// and a button that opens its folder. It never blocks; the next export or load takes it down.
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QFontMetrics;
class QLabel;
class QPushButton;

// "4.5초", "1분 05.0초", "1시간 02분 03초": a clip's length for people.
QString format_clip_length(qint64 ms);
// "812 B", "4.2 KB", "18.6 MB", "1.25 GB" (units of 1024).
QString format_file_size(qint64 bytes);
// The notice's one line: "내보내기 완료: clip_cut.mp4 · 4.5초 · 1.2 MB"; with the clip's frame
// count what it holds to the millisecond: "내보내기 완료: clip_cut.mp4 · 135프레임 · 0:04.500 · 1.2
// MB".
// How the clip was written, appended when given: "... · 1.2 MB · 빠른 내보내기".
QString export_notice_text(const QString &file_name,
                           qint64 length_ms,
                           qint64 size_bytes,
                           int frames = -1,
                           const QString &method = QString());
// "빠른 내보내기" (ends re-encoded, middle copied) or "전체 다시 인코딩".
QString export_method_text(bool fast);

// The notice takes only the width the row leaves: its text is shortened to fit (the whole text
// is in its tooltip and its accessible description), so it never pushes the other controls.
class ExportNotice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportNotice)

public:
    explicit ExportNotice(QWidget *parent = nullptr);

    // Shows the notice for the file at path; a negative length, size or frame count is left out.
    void show_export(const QString &path,
                     qint64 length_ms,
                     qint64 size_bytes,
                     int frames = -1,
                     const QString &method = QString());
    QString file_path() const { return path; }
    // The notice's whole text, as shown when there is room for it.
    QString full_text() const { return text; }
    // Hands the file's folder to the desktop's file manager; when nothing opens it, a message
    // gives the folder's path to copy.
    void open_folder();

    // Opens a folder's address and calls failed when nothing opened it (at once or later); the
    // desktop's own opener unless a test replaces it.
    std::function<void(const QUrl &, std::function<void()> failed)> open_url;

    QFrame *box = nullptr;
    QLabel *message_label = nullptr;
    QPushButton *openFolderBtn = nullptr;
    QPushButton *closeBtn = nullptr;
    // The message that the folder could not be opened, while it is open.
    QPointer<QMessageBox> folderFailureBox;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_folder_failure(const QString &folder);
    // Fits the text into the width the notice has now.
    void fit_text();
    // The text shortened to width, the file's name first.
    QString shortened(const QFontMetrics &metrics, int width) const;
    QString path;
    QString text;
};
