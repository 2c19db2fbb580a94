#include "widgets/export_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ExportProgressDialog::ExportProgressDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("내보내기"));
    // Not modal: the window disables its own controls while the export runs, so that a close
    // request (the window's own close button included) still reaches the window, which can
    // explain why it stays open and offer to cancel.
    setWindowModality(Qt::NonModal);
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    message_label = new QLabel(QStringLiteral("영상을 내보내는 중입니다..."), this);
    layout->addWidget(message_label);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%p%"));
    layout->addWidget(progressBar);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelBtn = new QPushButton(QStringLiteral("취소"), this);
    cancelBtn->setFocusPolicy(Qt::NoFocus);
    connect(cancelBtn, &QPushButton::clicked, this, &ExportProgressDialog::reject);
    buttons->addWidget(cancelBtn);
    layout->addLayout(buttons);
}

void ExportProgressDialog::set_percent(int percent)
{
    progressBar->setValue(qBound(0, percent, 100));
}

int ExportProgressDialog::percent() const
{
    return progressBar->value();
}

void ExportProgressDialog::show_cancelling()
{
    message_label->setText(QStringLiteral("내보내기를 취소하는 중입니다..."));
    cancelBtn->setEnabled(false);
}

void ExportProgressDialog::reject()
{
    // The dialog stays up until the export has stopped; the window closes it then.
    if (cancelBtn->isEnabled()) {
        show_cancelling();
        emit cancel_requested();
    }
}

void ExportProgressDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}
