/*
 * Builds the notice's text from a clip's facts, keeps it fitted to the width the row leaves, and
 * opens the clip's folder. show_export stores the path and text first, then shows the widget and
 * fits it; a later resize runs fit_text again, which picks the arrangement and asks shortened for
 * the words to show. The stored text stays whole, so a wider row brings the dropped parts back.
 * open_folder goes through the replaceable open_url, whose failure callback may come at once or
 * later and leads to the message box.
 */
#include "window/export_notice.h"

#include "media/clip_check.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <algorithm>

namespace {

// Set on the box alone, so the plain QLabel and QPushButton rules reach only what is inside it.
// The names after # must match the object names given in the constructor, or those rules stop
// applying.
const char NOTICE_STYLE_SHEET[] = R"(
QFrame#exportNotice { background-color: #0f2419; border: 1px solid #1e7a4c; border-radius: 8px; }
QLabel { color: #d6f5e3; font-size: 13px; background: transparent; border: none; }
QPushButton { background-color: #1e7a4c; border: none; border-radius: 6px; padding: 2px 10px; font-size: 12px; font-weight: bold; color: #ffffff; }
QPushButton:hover { background-color: #26965e; }
QPushButton#closeNoticeBtn { background: transparent; color: #8fbfa4; padding: 2px 6px; font-size: 13px; }
QPushButton#closeNoticeBtn:hover { color: #ffffff; }
)";

// The widest the notice's text grows, however much room the row has.
constexpr int MAX_TEXT_WIDTH = 340;

// Hands a folder to the desktop. On Linux and the BSDs the desktop's opener is xdg-open, which
// Qt starts without waiting for its answer: it is run here, so that its failure ("no method
// available" where no file manager is set up) is seen. Elsewhere the system's answer is at once.
void open_with_desktop(QObject *owner, const QUrl &url, std::function<void()> failed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    auto *opener = new QProcess(owner);
    // Both connections are made before start, so no result is missed. With owner as their context
    // they end when it is destroyed, and failed is not called after that.
    QObject::connect(opener,
                     &QProcess::finished,
                     owner,
                     [opener, failed](int code, QProcess::ExitStatus status) {
                         // A crash counts as a failure as well as a nonzero exit code.
                         if (status != QProcess::NormalExit || code != 0)
                             failed();
                         opener->deleteLater();
                     });
    QObject::connect(
        opener, &QProcess::errorOccurred, owner, [opener, failed](QProcess::ProcessError error) {
            // A process that did not start sends no finished signal, so that case is handled here.
            // A crash sends both signals, and taking it here too would call failed twice.
            if (error != QProcess::FailedToStart)
                return;
            failed();
            opener->deleteLater();
        });
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
#else
    // On this branch failed runs before the function returns, so a caller must have everything its
    // callback needs ready beforehand.
    Q_UNUSED(owner)
    if (!QDesktopServices::openUrl(url))
        failed();
#endif
}

} // namespace

QString format_clip_length(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    // Rounding comes before the split into units, so a carry reaches the minutes: 59960 ms gives
    // 600 tenths, which is 60 seconds and reads "1분 00.0초", not "60.0초".
    const qint64 tenths = (ms + 50) / 100;
    const qint64 total_seconds = tenths / 10;
    const qint64 hours = total_seconds / 3600;
    const qint64 minutes = total_seconds / 60 % 60;
    // From one hour up the tenths are cut off, not rounded: 3723900 ms is 37239 tenths and reads
    // "1시간 02분 03초".
    if (hours > 0)
        return QStringLiteral("%1시간 %2분 %3초")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(total_seconds % 60, 2, 10, QLatin1Char('0'));
    const QString seconds = QStringLiteral("%1.%2").arg(total_seconds % 60).arg(tenths % 10);
    // Padding to four characters turns "5.0" into "05.0"; below a minute the seconds stay
    // unpadded.
    if (minutes > 0)
        return QStringLiteral("%1분 %2초")
            .arg(minutes)
            .arg(seconds.rightJustified(4, QLatin1Char('0')));
    return seconds + QStringLiteral("초");
}

QString format_file_size(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qMax<qint64>(bytes, 0));
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // At least 1024 bytes get this far, so the loop runs at least once and unit ends between 0 and
    // 3, a valid index. Sizes past the terabytes stay in TB with a larger number.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Larger values get fewer decimals, and KB gets one at most: 4300 bytes are 4.199 KB and read
    // "4.2 KB", while 1.25 GB keeps both.
    const int decimals = value < 10.0 ? 2 : (value < 100.0 ? 1 : 0);
    return QStringLiteral("%1 %2")
        .arg(value, 0, 'f', unit == 0 ? qMin(decimals, 1) : decimals)
        .arg(QLatin1String(units[unit]));
}

QString export_method_text(bool fast)
{
    return fast ? QStringLiteral("빠른 내보내기") : QStringLiteral("전체 다시 인코딩");
}

QString export_notice_text(const QString &file_name,
                           qint64 length_ms,
                           qint64 size_bytes,
                           int frames,
                           const QString &method)
{
    QString text = QStringLiteral("내보내기 완료: ") + file_name;
    // A known frame count takes the place of the plain length. The length is passed on in
    // microseconds, so 4500 ms goes in as 4500000.
    if (frames >= 0)
        text += QStringLiteral(" · ")
                + clip_contents_text(frames, std::max<qint64>(0, length_ms) * 1000);
    else if (length_ms >= 0)
        text += QStringLiteral(" · ") + format_clip_length(length_ms);
    if (size_bytes >= 0)
        text += QStringLiteral(" · ") + format_file_size(size_bytes);
    if (!method.isEmpty())
        text += QStringLiteral(" · ") + method;
    return text;
}

ExportNotice::ExportNotice(QWidget *parent)
    : QWidget(parent)
    , open_url([this](const QUrl &url, std::function<void()> failed) {
        open_with_desktop(this, url, std::move(failed));
    })
{
    setObjectName(QStringLiteral("exportNoticeRow"));
    // Only the room the row leaves over: the notice never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *row = new QHBoxLayout(this);
    // Likewise keeps the box's size from becoming a minimum size of the notice.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width, which pushes the box to the end of the row.
    row->addStretch(1);

    box = new QFrame(this);
    box->setObjectName(QStringLiteral("exportNotice"));
    box->setStyleSheet(QString::fromUtf8(NOTICE_STYLE_SHEET));
    box->setAccessibleName(QStringLiteral("내보내기 알림"));
    // Text beside the buttons where the row has room, else the text over the buttons.
    auto *layout = new QBoxLayout(QBoxLayout::LeftToRight, box);
    layout->setContentsMargins(10, 3, 4, 3);
    layout->setSpacing(6);
    message_label = new QLabel(box);
    // A file name may hold characters such as < and &, which rich text could read as markup.
    message_label->setTextFormat(Qt::PlainText);
    // The label's width comes from fit_text alone; the layout must not stretch or squeeze it.
    message_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(message_label);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    openFolderBtn = new QPushButton(QStringLiteral("폴더 열기"), box);
    // A click leaves the keyboard focus on the control that had it.
    openFolderBtn->setFocusPolicy(Qt::NoFocus);
    openFolderBtn->setCursor(Qt::PointingHandCursor);
    openFolderBtn->setAccessibleName(QStringLiteral("폴더 열기"));
    openFolderBtn->setAccessibleDescription(QStringLiteral("내보낸 파일이 있는 폴더를 엽니다"));
    connect(openFolderBtn, &QPushButton::clicked, this, &ExportNotice::open_folder);
    buttons->addWidget(openFolderBtn);
    closeBtn = new QPushButton(QStringLiteral("✕"), box);
    closeBtn->setObjectName(QStringLiteral("closeNoticeBtn"));
    closeBtn->setFocusPolicy(Qt::NoFocus);
    closeBtn->setToolTip(QStringLiteral("알림 닫기"));
    closeBtn->setAccessibleName(QStringLiteral("알림 닫기"));
    // Closing only hides the notice: path and text stay as they were until the next show_export.
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::hide);
    buttons->addWidget(closeBtn);
    layout->addLayout(buttons);
    row->addWidget(box);
    hide();
}

void ExportNotice::show_export(
    const QString &file, qint64 length_ms, qint64 size_bytes, int frames, const QString &method)
{
    // Both are set before show, because the resize event that showing can bring already runs
    // fit_text on them.
    path = file;
    text = export_notice_text(QFileInfo(file).fileName(), length_ms, size_bytes, frames, method);
    // The whole path and text are in the tooltip and for screen readers.
    box->setToolTip(text + QLatin1Char('\n') + QDir::toNativeSeparators(file));
    box->setAccessibleDescription(text);
    message_label->setAccessibleName(text);
    show();
    // Needed even after show: a second export while the notice is visible at the same size brings
    // no resize event, and the label would keep the old text.
    fit_text();
}

void ExportNotice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit_text();
}

QString ExportNotice::shortened(const QFontMetrics &metrics, int width) const
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The name gives way first: what the clip holds (frames, length, size) stays, and the
    // tooltip has the whole text.
    const QString name = QFileInfo(path).fileName();
    // Searching for an empty name would match at position 0, so that case goes straight to the
    // plain shortening at the end.
    const qsizetype at = name.isEmpty() ? -1 : text.indexOf(name);
    if (at >= 0) {
        const QString before = text.left(at);
        QString after = text.mid(at + name.size());
        // What the fixed parts leave for the name: with a width of 340, 80 before it and 120 after
        // it, 140 remain. If "…" is 10 wide the name needs at least 40, so here it is shortened in
        // the middle and kept.
        const int name_room
            = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        if (name_room >= 4 * metrics.horizontalAdvance(QStringLiteral("…")))
            return before + metrics.elidedText(name, Qt::ElideMiddle, name_room) + after;
        // With the name gone, the separator that followed it would stand right after the opening
        // words, so it goes too.
        const QString separator = QStringLiteral(" · ");
        if (after.startsWith(separator))
            after.remove(0, separator.size());
        // Tried from longest to shortest: the opening words with the facts, then the facts alone.
        // Without any facts neither is taken, and the whole text is shortened instead.
        for (const QString &candidate : {QString(before + after), after}) {
            if (!after.isEmpty() && metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

void ExportNotice::fit_text()
{
    // Resizes can come before the first export, when there is nothing to fit.
    if (text.isEmpty())
        return;
    auto *layout = static_cast<QBoxLayout *>(box->layout());
    const QMargins margins = layout->contentsMargins();
    const int spacing = layout->spacing();
    const int buttons = openFolderBtn->sizeHint().width() + spacing + closeBtn->sizeHint().width();
    const QFontMetrics metrics = message_label->fontMetrics();
    // Slightly more than the measured text, so a label given this width passes the first test in
    // shortened and shows everything.
    const int whole = metrics.horizontalAdvance(text) + 2;
    const int inner = width() - margins.left() - margins.right();
    // Beside the buttons while the text fits there, else over them; never wider than it was
    // before the row had to share. A long name is shortened in the middle, so its start and its
    // extension stay.
    const bool beside = inner - buttons - spacing >= qMin(whole, MAX_TEXT_WIDTH);
    layout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout->setSpacing(beside ? 6 : 0);
    layout->setContentsMargins(10, beside ? 3 : 1, 4, beside ? 3 : 1);
    // Take an inner width of 386, buttons of 100 and a spacing of 6, which leave 280 beside them.
    // A text of 250 fits there and gets a label of 250; one of 500 would want 340, so it goes over
    // the buttons with a label of 340.
    const int room = qBound(0, beside ? inner - buttons - spacing : inner, MAX_TEXT_WIDTH);
    const int label_width = qMin(room, whole);
    message_label->setFixedWidth(label_width);
    message_label->setText(shortened(metrics, label_width));
}

void ExportNotice::open_folder()
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    // The opener may answer after the notice is destroyed; the guarded pointer is null by then and
    // the failure is dropped.
    QPointer<ExportNotice> alive(this);
    open_url(QUrl::fromLocalFile(folder), [alive, folder] {
        if (alive)
            alive->show_folder_failure(folder);
    });
}

// At most one of these messages is kept: an earlier one is closed before the pointer moves to the
// new box, so repeated clicks do not pile them up.
void ExportNotice::show_folder_failure(const QString &folder)
{
    // No file manager took it: the path can be copied from the message.
    if (folderFailureBox)
        folderFailureBox->close();
    folderFailureBox = new QMessageBox(QMessageBox::Warning,
                                       QStringLiteral("폴더를 열 수 없음"),
                                       QStringLiteral("폴더를 열지 못했습니다.\n\n")
                                           + QDir::toNativeSeparators(folder),
                                       QMessageBox::Ok,
                                       window());
    folderFailureBox->setObjectName(QStringLiteral("folderFailureBox"));
    folderFailureBox->setInformativeText(
        QStringLiteral("이 컴퓨터에는 폴더를 열어 줄 파일 관리자가 설정되어 있지 않은 것 "
                       "같습니다. 위 경로를 복사해 파일 관리자에서 직접 여세요."));
    folderFailureBox->setTextInteractionFlags(Qt::TextSelectableByMouse
                                              | Qt::TextSelectableByKeyboard);
    // Deleting the box on close also sets folderFailureBox back to null.
    folderFailureBox->setAttribute(Qt::WA_DeleteOnClose);
    folderFailureBox->setWindowModality(Qt::WindowModal);
    // open returns at once, unlike exec, so the callback that led here is not held up while the
    // message is read.
    folderFailureBox->open();
}
