/*
 * Builds one palette and sets it on the whole application. Each colour first goes to every state
 * of its role, then the disabled state of the text roles is overridden.
 */
#include "app/dark_palette.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

void apply_dark_palette(QApplication &app)
{
    QPalette palette;
    const QColor window(0x1a, 0x1a, 0x1a);
    const QColor base(0x20, 0x20, 0x20);
    const QColor text(0xf0, 0xf0, 0xf0);
    const QColor muted(0x77, 0x77, 0x77);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // Alternate rows take the window's shade, slightly darker than the base.
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x7b, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x00, 0xd2, 0xff));
    // Must follow the calls above: setColor without a group also writes the Disabled group and
    // would undo the muted text.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, muted);
    app.setPalette(palette);
}
