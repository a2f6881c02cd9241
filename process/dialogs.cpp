#include "process/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QUrl>

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

namespace dlg {

static Answerer *g_answerer = nullptr;

namespace {

// While a real dialog asks something, the pointer is an arrow even when
// long work around it shows the busy cursor.
class ArrowWhileAsking {
public:
    ArrowWhileAsking() : m_on(QApplication::overrideCursor() != nullptr)
    {
        if (m_on)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking &) = delete;
    ArrowWhileAsking &operator=(const ArrowWhileAsking &) = delete;

private:
    bool m_on;
};

// Progress nobody sees, never cancelled.
class NoProgress : public Progress {
public:
    bool advance(int) override { return true; }
};

// A progress dialog that, once the work is being stopped, does not close.
class StoppingDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    bool stopping = false;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (stopping)
            e->ignore();
        else
            QProgressDialog::closeEvent(e);
    }
};

class DialogProgress : public Progress {
public:
    DialogProgress(QWidget *parent, const QString &title, const QString &label, int total)
        : m_dialog(QString(), QStringLiteral("取消"), 0, qMax(total, 1), parent), m_label(label), m_total(total)
    {
        m_dialog.setWindowTitle(title);
        // (Work whose end cannot be told is shown at once, below: its busy
        // dialog is asked for only once the wait has lasted.)
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        // No other window takes input meanwhile, so nothing else is asked of
        // the database the work runs on. 取消 leaves it up (a cancelled
        // dialog would hide) until the work has stopped.
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // (Qt connects the two by name: undone by name.)
        QObject::disconnect(&m_dialog, SIGNAL(canceled()), &m_dialog, SLOT(cancel()));
        QObject::connect(&m_dialog, &QProgressDialog::canceled, [this] { m_cancelled = true; });
        if (m_total == 0) {
            // Work whose end cannot be told (one long statement): a busy bar.
            m_dialog.setRange(0, 0);
            m_dialog.show();
        }
        m_dialog.setLabelText(text(0));
        m_dialog.setValue(0);
    }
    bool advance(int done) override
    {
        m_dialog.setLabelText(text(done));
        m_dialog.setValue(m_total > 0 ? qMin(done, m_dialog.maximum()) : 0);
        return !m_cancelled;
    }
    bool going() override { return !m_cancelled; }
    void stopping() override
    {
        m_dialog.stopping = true;
        m_dialog.setCancelButton(nullptr);
        m_dialog.setLabelText(QStringLiteral("正在停止……"));
    }
    const QWidget *shown() const override { return m_dialog.isVisible() ? &m_dialog : nullptr; }

private:
    QString text(int done) const { return m_total > 0 ? m_label.arg(done).arg(m_total) : m_label; }
    StoppingDialog m_dialog;
    QString m_label;
    int m_total;
    bool m_cancelled = false;
};

} // namespace

std::unique_ptr<Progress> Answerer::progress(QWidget *, const QString &, const QString &, int)
{
    return nullptr;
}

static ActionHooks g_action;

void set_action_hooks(const ActionHooks &hooks)
{
    g_action = hooks;
}

void set_answerer(Answerer *a)
{
    // (A busy dialog the old one stands in for does not outlive it.)
    if (g_action.end)
        g_action.end();
    g_answerer = a;
}
Answerer *answerer() { return g_answerer; }

std::unique_ptr<QMessageBox> make_message_box(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Information: shown = QMessageBox::Information; break;
    case Icon::Warning: shown = QMessageBox::Warning; break;
    case Icon::Critical: shown = QMessageBox::Critical; break;
    case Icon::Question: shown = QMessageBox::Question; break;
    }
    auto box = std::make_unique<QMessageBox>(shown, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    // A short message must not cut the title: the box is at least as wide as
    // the title plus the frame's icon and buttons.
    const int width = box->fontMetrics().horizontalAdvance(title) * 5 / 4 + 180;
    if (auto *layout = qobject_cast<QGridLayout *>(box->layout()))
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), layout->rowCount(), 0,
                        1, layout->columnCount());
    return box;
}

static QMessageBox::StandardButton show(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    // (An answerer that holds messages back or hands them on decides first.)
    if (g_answerer && !g_answerer->answers())
        return g_answerer->message(parent, icon, title, text, buttons, defaultButton);
    // What failed because the user pressed 取消 is no error: said calmly, as
    // what happened.
    const QString calm = (icon == Icon::Warning || icon == Icon::Critical) && g_action.takeStopWords
        ? g_action.takeStopWords()
        : QString();
    if (!calm.isEmpty())
        return show(parent, Icon::Information, QStringLiteral("操作提示"), calm, buttons, defaultButton);
    QMessageBox::StandardButton answer;
    if (g_answerer) {
        answer = g_answerer->message(parent, icon, title, text, buttons, defaultButton);
    } else {
        ArrowWhileAsking arrow;
        std::unique_ptr<QMessageBox> box = make_message_box(parent, icon, title, text, buttons, defaultButton);
        answer = static_cast<QMessageBox::StandardButton>(box->exec());
    }
    // A message shown ends the action, as the event loop of a message box
    // does (an answerer has none): what the clerk does next is another one.
    if (g_action.end)
        g_action.end();
    return answer;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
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

static QString startDir(const QString &dir)
{
    return dir.isEmpty() || dir == QLatin1String(".") ? QDir::currentPath() : dir;
}

QString with_default_suffix(const QString &path, const QString &filter)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    const int star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return path;
    QString suffix;
    for (int i = star + 2; i < filter.size() && filter.at(i).isLetterOrNumber(); ++i)
        suffix += filter.at(i);
    return suffix.isEmpty() ? path : path + QLatin1Char('.') + suffix;
}

QString save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_answerer)
        return with_default_suffix(g_answerer->saveFileName(parent, caption, startDir(dir), filter), filter);
    ArrowWhileAsking arrow;
    return with_default_suffix(QFileDialog::getSaveFileName(parent, caption, startDir(dir), filter), filter);
}

QString open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_answerer)
        return g_answerer->openFileName(parent, caption, startDir(dir), filter);
    ArrowWhileAsking arrow;
    return QFileDialog::getOpenFileName(parent, caption, startDir(dir), filter);
}

// The preview's first size and place: the available area (the screen less
// task bars) of the parent's screen, or of the primary one, less room for a
// frame. Qt would open it as a strip of its tool bar (the print button behind
// its », the page at 10 %) wherever no window manager maximises it; where one
// does, this is the size it comes back to.
static void fill_available_area(QWidget *window, const QWidget *parent)
{
    QScreen *screen = parent ? parent->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame(4, 30, 4, 4);  // a title bar and thin borders
    window->resize(area.marginsRemoved(frame).size().expandedTo(window->minimumSizeHint()));
    window->move(area.topLeft());  // the position of the frame
}

std::unique_ptr<QPrintPreviewDialog> make_print_preview(QWidget *parent, QPrinter *printer,
                                                        const std::function<void(QPrinter *)> &paint,
                                                        const std::function<bool(QPrinter *)> &print)
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(printer, parent);
    QPrintPreviewDialog *d = dialog.get();
    fill_available_area(d, parent);
    QObject::connect(d, &QPrintPreviewDialog::paintRequested, [paint](QPrinter *p) { paint(p); });
    // The preview's own print button prints the job as it was set up (the
    // window's printer and the document's paper), not what a print dialog
    // would offer.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction *action : d->findChildren<QAction *>()) {
        if (action->text() != printText)
            continue;
        QObject::disconnect(action, SIGNAL(triggered(bool)), d, nullptr);
        QObject::connect(action, &QAction::triggered, d, [d, printer, print] {
            if (print(printer))
                d->accept();
        });
    }
    return dialog;
}

void print_preview(QWidget *parent, QPrinter *printer, const std::function<void(QPrinter *)> &paint,
                   const std::function<bool(QPrinter *)> &print)
{
    if (g_answerer) {
        g_answerer->printPreview(parent, printer, paint);
        return;
    }
    ArrowWhileAsking arrow;
    std::unique_ptr<QPrintPreviewDialog> dialog = make_print_preview(parent, printer, paint, print);
    dialog->showMaximized();
    dialog->exec();
}

std::unique_ptr<Progress> progress(QWidget *parent, const QString &title, const QString &label, int total)
{
    if (g_answerer) {
        std::unique_ptr<Progress> p = g_answerer->progress(parent, title, label, total);
        if (!p)
            p = std::make_unique<NoProgress>();
        return p;
    }
    return std::make_unique<DialogProgress>(parent, title, label, total);
}

bool open_with_desktop(const QString &path)
{
    if (g_answerer)
        return g_answerer->openWithDesktop(path);
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace dlg
