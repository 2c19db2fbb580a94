#pragma once
// The window's non-blocking message boxes.
#include <QMessageBox>
#include <QString>

class QWidget;

// A window-modal box over parent that does not hold up the caller; it deletes itself when closed.
QMessageBox *open_message_box(QWidget *parent,
                              QMessageBox::Icon icon,
                              const QString &object_name,
                              const QString &title,
                              const QString &text,
                              const QString &informative);
