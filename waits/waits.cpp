// How the GUI thread waits on the database server (see waits.h).
#include "waits/waits.h"

#include "waits/stopper.h"

#include "process/dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>


namespace sql {

// ---- the connection's worker ------------------------------------------------------

Worker::Worker() = default;

Worker::~Worker()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

bool glimpse(const std::atomic<quint64> &told, quint64 seen)
{
    // A twentieth of a millisecond: a statement on the same machine or next
    // door, and the one after it in a save of many. (The core is kept
    // meanwhile: a thread that gave it up on a busy machine would get it
    // back only after every other thread that wants one had its turn; a
    // longer look costs a busy machine more than it saves an idle one.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    do {
        for (int i = 0; i < 64; ++i) {
            if (told.load(std::memory_order_acquire) != seen)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < until);
    return told.load(std::memory_order_acquire) != seen;
}

void Worker::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_quit && !m_job) {
            // The next statement of an action comes at once, as a rule.
            const quint64 seen = m_started.load();
            lock.unlock();
            glimpse(m_started, seen);
            lock.lock();
        }
        m_wake.wait(lock, [this] { return m_quit || m_job; });
        if (m_quit)
            return;
        const std::function<void()> job = std::move(m_job);
        m_job = nullptr;
        m_running = m_started;
        lock.unlock();
        job();
        lock.lock();
        if (m_ended < m_running) {
            m_ended = m_running;
            m_finished.notify_all();
        }
    }
}

void Worker::finishing()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = m_running;
    }
    m_finished.notify_all();
}

bool Worker::doneWithin(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended == m_started; });
}

void Worker::waitIdle()
{
    if (doneWithin(0))
        return;
    std::function<void()> cancel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cancel = m_cancel;
    }
    action::wait([this](int ms) { return doneWithin(ms); }, cancel, false);
}

void Worker::start(const std::function<void()> &job, const std::function<void()> &cancel)
{
    // (A job still reading the rows of a read whose rows are being handed on,
    // or filling a list while the GUI thread builds a window.)
    waitIdle();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_job = job;
        m_cancel = cancel;
        ++m_started;
    }
    m_wake.notify_one();
}

bool on_gui_thread()
{
    auto *app = QCoreApplication::instance();
    return qobject_cast<QApplication *>(app) && QThread::currentThread() == app->thread();
}

// ---- the action's wait ----------------------------------------------------------

namespace action {

namespace {

// The wait after which the busy dialog shows (ms), and for work known to be long.
constexpr int kDialogAfter = 1000;
constexpr int kDialogAfterLong = 300;

// A wait longer than this shows the busy cursor (ms).
constexpr int kCursorAfter = 50;

// While it lives, no user input reaches a widget but those of the window
// `open` (with none, no widget at all), nor does a close from the window
// system reach any other window: the events the action's wait runs are for
// its busy dialog, and a click let through to a window would start another
// action inside this one.
class InputHeld : public QObject {
public:
    // (The dialog is asked which window it shows at each event: a dialog of
    // counted work shows itself once the work has lasted a moment.)
    explicit InputHeld(const dlg::Progress *open) : m_open(open) { qApp->installEventFilter(this); }
    ~InputHeld() override { qApp->removeEventFilter(this); }
    InputHeld(const InputHeld &) = delete;
    InputHeld &operator=(const InputHeld &) = delete;
    void closeAll() { m_open = nullptr; }

protected:
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        static const QSet<QEvent::Type> userInput{
            QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseMove,
            QEvent::Wheel, QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride, QEvent::Shortcut,
            QEvent::ContextMenu, QEvent::InputMethod, QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd,
            QEvent::TabletPress, QEvent::TabletRelease, QEvent::TabletMove, QEvent::DragEnter, QEvent::DragMove,
            QEvent::Drop};
        if (userInput.contains(e->type()))
            return !isOpen(receiver);
        // A close from the window system (a title bar's ×) is the user's too:
        // a window deleted on close would go from under its own action.
        // Refused, as a click is; the program's own closes pass.
        if (e->type() != QEvent::Close || !e->spontaneous() || isOpen(receiver))
            return false;
        e->ignore();
        return true;
    }

private:
    // Whether `receiver` (a widget, its window on screen, or an object of a
    // widget's, as a shortcut is) belongs to the open window.
    bool isOpen(const QObject *receiver) const
    {
        const QWidget *open = m_open ? m_open->shown() : nullptr;
        if (!open)
            return false;
        for (const QObject *o = receiver; o; o = o->parent()) {
            if (o->isWidgetType())
                return static_cast<const QWidget *>(o)->window() == open;
            if (o->isWindowType())
                return o == static_cast<const QObject *>(open->windowHandle());
        }
        return false;
    }
    const dlg::Progress *m_open;
};

// The busy cursor, unless the action shows it already (each change goes to every window).
std::unique_ptr<BusyCursor> waitCursor()
{
    const QCursor *shown = QGuiApplication::overrideCursor();
    if (shown && shown->shape() == Qt::WaitCursor)
        return nullptr;
    return std::make_unique<BusyCursor>();
}

// The current action of the GUI thread.
struct State {
    qint64 waited = 0;       // on the server so far
    int depth = 0;           // waits in progress (one, unless events of the dialog run another)
    bool endAsked = false;   // the check for its end is due
    bool endLater = false;   // it came while a wait ran: asked again once the wait is over
    bool stopped = false;    // the user pressed 取消
    bool unsaid = false;     // and has not been told yet
    bool writeStopped = false;
    bool writeStored = false;
    bool ownWords = false;
    bool counted = false;    // its dialog counts the rows of its work (report_rows)
    // The end of what is given to the work after the stop (left_after_stop).
    std::chrono::steady_clock::time_point afterStop{};
    std::unique_ptr<dlg::Progress> dialog;
};

QString takeStopWords();

State &state()
{
    // For the whole run: a dialog still up as the program ends is not
    // destroyed after the application it belongs to. (Made with the first
    // action, which the dialogs learn of then.)
    static State *s = [] {
        dlg::set_action_hooks({takeStopWords, end});
        return new State;
    }();
    return *s;
}

void reset(State &s)
{
    s.dialog.reset();
    s.waited = 0;
    s.stopped = s.unsaid = s.writeStopped = s.writeStored = s.ownWords = s.counted = false;
    s.afterStop = {};
}

// Whether the current action's 取消 has yet to be told in the calm text,
// and what to tell (once; empty when nothing): the window keeps what it
// showed; a write stored nothing; a save was stored, what came after it was
// not done. Told, the action is over for what follows (as it is once a
// message box has been shown and closed).
QString takeStopWords()
{
    State &s = state();
    if (!s.unsaid || s.ownWords)
        return QString();
    const QString text = s.writeStored
        ? QStringLiteral("已按您的要求停止：本次修改已经写入，之后的步骤没有完成，窗口中显示的可能不是最新内容。")
        : s.writeStopped ? QStringLiteral("已按您的要求停止：本次保存没有写入任何内容，窗口中的内容仍保留。")
                         : QStringLiteral("已按您的要求停止：窗口中的内容保持原样。");
    reset(s);
    return text;
}

// The action is over once the GUI thread is back in an event loop other
// than a wait's (the main loop, or a message box the action shows).
void askForEnd(State &s)
{
    if (s.endAsked)
        return;
    s.endAsked = true;
    QTimer::singleShot(0, qApp, [] {
        State &now = state();
        now.endAsked = false;
        if (now.depth > 0) {
            // Events run by a wait of the action: asked again once it is over.
            now.endLater = true;
            return;
        }
        reset(now);
    });
}

// The user pressed 取消 on the action's dialog.
void stop(State &s)
{
    s.stopped = s.unsaid = true;
    s.dialog->stopping();
}

// A wait of the action, or a report of its rows, is over.
void left(State &s)
{
    --s.depth;
    if (s.depth == 0 && s.endLater) {
        s.endLater = false;
        askForEnd(s);
    }
}

} // namespace

void end()
{
    State &s = state();
    if (s.depth == 0)
        reset(s);
}

int g_unstoppable = 0;

Unstoppable::Unstoppable()
{
    ++g_unstoppable;
}

Unstoppable::~Unstoppable()
{
    --g_unstoppable;
}

bool stopped_at_all()
{
    return on_gui_thread() && state().stopped;
}

int left_after_stop()
{
    State &s = state();
    const auto now = std::chrono::steady_clock::now();
    if (s.afterStop == std::chrono::steady_clock::time_point{})
        s.afterStop = now + std::chrono::milliseconds(kAskAfterStop);
    return int(qMax<qint64>(50, std::chrono::duration_cast<std::chrono::milliseconds>(s.afterStop - now).count()));
}

bool stopped()
{
    return state().stopped && g_unstoppable == 0;
}

bool waiting()
{
    return state().depth > 0;
}

void note_write_stopped()
{
    State &s = state();
    if (s.stopped)
        s.writeStopped = true;
}

// (The action is the GUI thread's: work on another thread has none.)
void note_write_stored()
{
    if (on_gui_thread())
        state().writeStored = true;
}

FollowsStoredWrite::FollowsStoredWrite() : m_was(on_gui_thread() && state().writeStored)
{
    if (on_gui_thread())
        state().writeStored = true;
}

FollowsStoredWrite::~FollowsStoredWrite()
{
    if (on_gui_thread())
        state().writeStored = m_was;
}

void note_write_removed()
{
    if (!on_gui_thread())
        return;
    State &s = state();
    s.writeStored = false;
    s.writeStopped = s.stopped;
}

void keep_own_words()
{
    if (on_gui_thread())
        state().ownWords = true;
}

void wait(const std::function<bool(int ms)> &doneWithin, const std::function<void()> &cancel, bool longWork,
          const QString &label)
{
    State &s = state();
    ++s.depth;
    askForEnd(s);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<BusyCursor> busy;
    if (!s.dialog) {
        // Most statements are back at once; a wait shows the busy cursor,
        // and the dialog once the action has waited long enough. Meanwhile
        // the windows' own events go on (they paint; nothing of the user's
        // reaches them).
        const qint64 untilDialog = qMax<qint64>(0, (longWork ? kDialogAfterLong : kDialogAfter) - s.waited);
        bool done = doneWithin(int(qMin<qint64>(untilDialog, kCursorAfter)));
        if (!done) {
            busy = waitCursor();
            if (timer.elapsed() < untilDialog) {
                InputHeld held(nullptr);
                do
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
                while (!(done = doneWithin(int(qBound<qint64>(0, untilDialog - timer.elapsed(), 30))))
                       && timer.elapsed() < untilDialog);
            }
            if (!done)
                s.dialog = dlg::progress(QApplication::activeWindow(), QStringLiteral("请稍候"),
                                         label.isEmpty() ? QStringLiteral("正在等待数据库服务器，请稍候……") : label, 0);
        }
        if (!s.dialog) {
            s.waited += timer.elapsed();
            left(s);
            return;
        }
    }
    if (!busy)
        busy = waitCursor();
    InputHeld held(s.stopped ? nullptr : s.dialog.get());
    while (!doneWithin(30)) {
        // (The rows counted stay as the work reported them.)
        if (!s.stopped && !(s.counted ? s.dialog->going() : s.dialog->advance(0))) {
            // One request to stop (it is sent off this thread: asking a
            // server takes a connection of its own). The dialog stays,
            // saying so, until the action has ended.
            stop(s);
            held.closeAll();
            if (cancel)
                cancel();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    }
    s.waited += timer.elapsed();
    left(s);
}

bool report_rows(int done, const std::function<std::unique_ptr<dlg::Progress>()> &make)
{
    State &s = state();
    askForEnd(s);
    if (s.stopped)
        return false;
    if (!s.counted) {
        std::unique_ptr<dlg::Progress> counted = make();
        if (!counted)
            return true;
        // (In place of the wait's own, should the action show it.)
        s.dialog = std::move(counted);
        s.counted = true;
    }
    // (A dialog's report may run events: the action does not end there.)
    ++s.depth;
    const bool going = s.dialog->advance(done);
    left(s);
    if (!going)
        stop(s);
    return going;
}

} // namespace action

} // namespace sql
