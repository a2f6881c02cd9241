#pragma once
// The one seam for everything modal: message boxes, questions, file dialogs,
// the print preview and the desktop's file opener. The program shows real
// dialogs; tests install an Answerer that records and answers them.
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// Shows the busy cursor for its lifetime (guards may nest). Message boxes
// and file dialogs shown meanwhile get the arrow back while they ask. Every
// statement the SQL helpers run shows it too, for as long as it waits.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

namespace dlg {

enum class Icon { Information, Warning, Critical, Question };

// Long work counted in rows (an import, an export), shown as a progress
// dialog with a cancel button.
class Progress {
public:
    virtual ~Progress() = default;
    // `done` rows of the total are done. False once the user has cancelled.
    virtual bool advance(int done) = 0;
    // Whether the user has not cancelled, looked at between two reports
    // (while the work waits on the database): what it shows stays.
    virtual bool going() { return true; }
    // The work the user cancelled is being stopped: the dialog stays until
    // it goes, saying "正在停止……", and offers 取消 no more.
    virtual void stopping() {}
    // The dialog on screen (null where none is shown): while the work waits,
    // it alone may take input.
    virtual const QWidget *shown() const { return nullptr; }
};

class Answerer {
public:
    virtual ~Answerer() = default;
    virtual QMessageBox::StandardButton message(QWidget *parent, Icon icon, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // Shows a preview of the pages that `paint` draws on `printer`; returns when closed.
    virtual void printPreview(QWidget *parent, QPrinter *printer,
                              const std::function<void(QPrinter *)> &paint) = 0;
    // Opens a file with the desktop's handler for its type; false when nothing opened it.
    virtual bool openWithDesktop(const QString &path) = 0;
    // Stands in for the progress dialog of work over `total` rows (`label`
    // holds %1 for the rows done and %2 for the total). By default there is
    // none and nothing is cancelled.
    virtual std::unique_ptr<Progress> progress(QWidget *parent, const QString &title, const QString &label,
                                               int total);
    // Whether it shows a message as the clerk's answer to it (a box, or a
    // test's answers): the action ends with it. An answerer that only holds
    // messages back or hands them on to the next one says no: nothing of
    // the action is told or ended there.
    virtual bool answers() const { return true; }
};

// What the clerk's current action (waits/waits.h) makes of the
// messages, once it has begun: the calm words a failure after its 取消 is
// said in, taken once (empty when there are none), and its end with a
// message the clerk answered (as the event loop of a message box ends it).
struct ActionHooks {
    std::function<QString()> takeStopWords;
    std::function<void()> end;
};
void set_action_hooks(const ActionHooks &hooks);

// Installs an answerer (tests); nullptr restores the real dialogs.
void set_answerer(Answerer *answerer);
Answerer *answerer();

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The message box the real dialogs show: at least as wide as its title.
std::unique_ptr<QMessageBox> make_message_box(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A typed file name without a suffix gets the first suffix of the filter ("files(*.csv)" gives ".csv").
QString with_default_suffix(const QString &path, const QString &filter);
// File dialogs start in `dir`, or in the working directory when it is empty or ".".
QString save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

// The print preview the real dialogs show: its print button hands the
// printer as set up to `print` (the print engine's job, which asks for a PDF
// file where there is no printer), and closes the preview when that printed.
// It opens over the whole available area of its screen.
std::unique_ptr<QPrintPreviewDialog> make_print_preview(QWidget *parent, QPrinter *printer,
                                                        const std::function<void(QPrinter *)> &paint,
                                                        const std::function<bool(QPrinter *)> &print);
void print_preview(QWidget *parent, QPrinter *printer, const std::function<void(QPrinter *)> &paint,
                   const std::function<bool(QPrinter *)> &print);

// The progress dialog of work over `total` rows, application-modal, with
// the button "取消"; it shows up once the work has taken more than a moment,
// and its text is `label` with %1 the rows done and %2 the total. A `total`
// of 0 is work whose end cannot be told: a busy bar, `label` as it stands,
// shown at once. Either stays up after 取消 until it goes, saying so once
// the work is being stopped (Progress::stopping). Never null.
std::unique_ptr<Progress> progress(QWidget *parent, const QString &title, const QString &label, int total);
bool open_with_desktop(const QString &path);

} // namespace dlg
