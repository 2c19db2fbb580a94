/*
 * Opens a message box with an OK button that blocks its parent window but not the caller, and
 * returns it while it is still open.
 */
#include "window/message_box.h"

QMessageBox *open_message_box(QWidget *parent,
                              QMessageBox::Icon icon,
                              const QString &object_name,
                              const QString &title,
                              const QString &text,
                              const QString &informative)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    if (!object_name.isEmpty())
        box->setObjectName(object_name);
    box->setInformativeText(informative);
    // The box deletes itself when closed, so a caller that keeps the pointer needs a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}
