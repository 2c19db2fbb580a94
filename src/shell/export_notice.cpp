/*
 * Formats the result of an export as one line and shows it in a small frame with buttons for
 * opening the folder and for hiding the notice. The free functions do the number formatting and
 * depend on no widget. show_export() remembers the file, puts the shortened line in the label and
 * makes the frame visible; open_folder() later uses the remembered path. One widget serves every
 * export, since each call replaces the previous text and path.
 */
#include "shell/export_notice.h"

#include "media/clip_check.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

namespace {

// The frame is selected by object name because QLabel is itself a QFrame: a plain QFrame rule
// would also put the border around the text.
const char NOTICE_STYLE_SHEET[] = R"(
QFrame#exportNotice { background-color: #0f2419; border: 1px solid #1e7a4c; border-radius: 8px; }
QLabel { color: #d6f5e3; font-size: 14px; background: transparent; border: none; }
QPushButton { background-color: #1e7a4c; border: none; border-radius: 6px; padding: 5px 12px; font-size: 13px; font-weight: bold; color: #ffffff; }
QPushButton:hover { background-color: #26965e; }
QPushButton#closeNoticeBtn { background: transparent; color: #8fbfa4; padding: 2px 6px; font-size: 14px; }
QPushButton#closeNoticeBtn:hover { color: #ffffff; }
)";

// The widest the notice may grow beside the buttons before the name is shortened.
constexpr int MAX_TEXT_WIDTH = 340;

} // namespace

// Rounds to tenths of a second before splitting into units, so a carry reaches the minutes: 59960
// ms becomes 600 tenths, which is 60 seconds and reads "1분 00.0초" rather than 60.0 seconds. From
// one hour on the tenths are dropped. Negative lengths count as zero.
QString format_clip_length(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    const qint64 tenths = (ms + 50) / 100;
    const qint64 total_seconds = tenths / 10;
    const qint64 hours = total_seconds / 3600;
    const qint64 minutes = total_seconds / 60 % 60;
    if (hours > 0)
        return QStringLiteral("%1시간 %2분 %3초")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(total_seconds % 60, 2, 10, QLatin1Char('0'));
    const QString seconds = QStringLiteral("%1.%2").arg(total_seconds % 60).arg(tenths % 10);
    if (minutes > 0)
        return QStringLiteral("%1분 %2초")
            .arg(minutes)
            .arg(seconds.rightJustified(4, QLatin1Char('0')));
    return seconds + QStringLiteral("초");
}

// Divides by 1024 until the value fits its unit and shows fewer decimals as the number grows.
// Negative sizes read "0 B".
QString format_file_size(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qMax<qint64>(bytes, 0));
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    // Starts one below the first unit. Sizes under 1024 have already returned, so the loop runs at
    // least once and the index is valid afterwards; the limit of 3 stops it at TB.
    int unit = -1;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Two decimals below 10, one below 100, none above, but at most one for KB. So 1536 bytes read
    // "1.5 KB", while 1.25 times 1024³ bytes read "1.25 GB".
    const int decimals = value < 10.0 ? 2 : (value < 100.0 ? 1 : 0);
    return QStringLiteral("%1 %2")
        .arg(value, 0, 'f', unit == 0 ? qMin(decimals, 1) : decimals)
        .arg(QLatin1String(units[unit]));
}

// Joins the parts that are known. A frame count of zero or more replaces the plain length with the
// more exact text of clip_contents_text(), which takes microseconds, hence the factor 1000.
// Without a frame count, a negative length is left out, as is a negative size.
QString
export_notice_text(const QString &file_name, qint64 length_ms, qint64 size_bytes, int frames)
{
    QString text = QStringLiteral("내보내기 완료: ") + file_name;
    if (frames >= 0)
        text += QStringLiteral(" · ")
                + clip_contents_text(frames, std::max<qint64>(0, length_ms) * 1000);
    else if (length_ms >= 0)
        text += QStringLiteral(" · ") + format_clip_length(length_ms);
    if (size_bytes >= 0)
        text += QStringLiteral(" · ") + format_file_size(size_bytes);
    return text;
}

ExportNotice::ExportNotice(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("exportNotice"));
    setStyleSheet(QString::fromUtf8(NOTICE_STYLE_SHEET));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 4, 4);
    layout->setSpacing(8);
    message_label = new QLabel(this);
    // File names may contain characters that look like markup; as plain text they are shown
    // exactly as they are.
    message_label->setTextFormat(Qt::PlainText);
    layout->addWidget(message_label);
    openFolderBtn = new QPushButton(QStringLiteral("폴더 열기"), this);
    // Neither button takes the keyboard focus, so a click on the notice leaves it with the widget
    // that had it.
    openFolderBtn->setFocusPolicy(Qt::NoFocus);
    openFolderBtn->setCursor(Qt::PointingHandCursor);
    connect(openFolderBtn, &QPushButton::clicked, this, &ExportNotice::open_folder);
    layout->addWidget(openFolderBtn);
    closeBtn = new QPushButton(QStringLiteral("✕"), this);
    // The style sheet finds the button by this name and gives it a transparent look instead of the
    // green one.
    closeBtn->setObjectName(QStringLiteral("closeNoticeBtn"));
    closeBtn->setFocusPolicy(Qt::NoFocus);
    closeBtn->setToolTip(QStringLiteral("알림 닫기"));
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(closeBtn);
    // Stays hidden until show_export() has a file to report.
    hide();
}

// Passes no frame count, so the line carries the rounded length. The path is kept unshortened for
// open_folder() and file_path(), because the label may hold only part of the name.
void ExportNotice::show_export(const QString &file, qint64 length_ms, qint64 size_bytes)
{
    path = file;
    const QString full = export_notice_text(QFileInfo(file).fileName(), length_ms, size_bytes);
    // A long name is shortened in the middle; the whole path is in the tooltip.
    message_label->setText(
        message_label->fontMetrics().elidedText(full, Qt::ElideMiddle, MAX_TEXT_WIDTH));
    setToolTip(QDir::toNativeSeparators(file));
    show();
}

// Opens the directory that contains the file, not the file itself. Does nothing before the first
// show_export(), when there is no path yet.
void ExportNotice::open_folder() const
{
    if (path.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
