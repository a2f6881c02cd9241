/*
 * Routes message boxes, file pickers, print preview and desktop opening through one switch: when
 * an Answerer is set, each of these calls goes to it with its arguments unchanged and returns what
 * it returns; otherwise the matching QMessageBox, QFileDialog, QPrintPreviewDialog or
 * QDesktopServices call runs and blocks until the clerk answers.
 */
#include "core/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>

namespace dlg {

// Null until set_answerer is called; passing nullptr to set_answerer brings back the Qt dialogs.
static Answerer *g_answerer = nullptr;

void set_answerer(Answerer *a) { g_answerer = a; }
Answerer *answerer() { return g_answerer; }

// Shared by the four message functions, so an Answerer sees the icon, buttons and default button
// exactly as a Qt box would get them.
static QMessageBox::StandardButton show(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    if (g_answerer)
        return g_answerer->message(parent, icon, title, text, buttons, defaultButton);
    switch (icon) {
    case Icon::Information:
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    case Icon::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case Icon::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    case Icon::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    }
    // Reached only for an Icon value outside the four cases; NoButton then reads as no choice
    // made.
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    // information and critical take no default button from the caller and pass NoButton, leaving
    // Qt to pick its own default.
    return show(parent, Icon::Information, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(parent, Icon::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons)
{
    return show(parent, Icon::Critical, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return show(parent, Icon::Question, title, text, buttons, defaultButton);
}

QString save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_answerer)
        return g_answerer->saveFileName(parent, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_answerer)
        return g_answerer->openFileName(parent, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

void print_preview(QWidget *parent, QPrinter *printer, const std::function<void(QPrinter *)> &paint)
{
    if (g_answerer) {
        g_answerer->printPreview(parent, printer, paint);
        return;
    }
    QPrintPreviewDialog dialog(printer, parent);
    // The lambda holds paint by reference, which lasts long enough because exec() returns only
    // after the dialog has closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&paint](QPrinter *p) { paint(p); });
    dialog.showMaximized();
    dialog.exec();
}

bool open_with_desktop(const QString &path)
{
    if (g_answerer)
        return g_answerer->openWithDesktop(path);
    // A path that does not exist returns false without asking the desktop; the absolute path keeps
    // the file URL from depending on the working directory.
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace dlg
