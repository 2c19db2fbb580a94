#pragma once
// The modal window that shows how far an export has come and offers to cancel it.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ExportProgressDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportProgressDialog)

public:
    explicit ExportProgressDialog(QWidget *parent);

    void set_percent(int percent);
    int percent() const;
    // Shows that a cancel is under way; the dialog stays until the export has stopped.
    void show_cancelling();

    QProgressBar *progressBar = nullptr;
    QPushButton *cancelBtn = nullptr;

signals:
    // The user pressed "취소", Escape or closed the dialog.
    void cancel_requested();

public slots:
    // Closing the dialog by any way the user has counts as a cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *message_label = nullptr;
};
