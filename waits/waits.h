#pragma once
// The room waits/: how the program waits, whatever it waits on. The clerk's
// action and its one busy dialog with 取消 (this file), a connection's worker
// thread that the GUI thread waits for (Worker, here), stopping long work
// within its bound (stopper.h), and work off the GUI thread with one bound
// and one end (off_thread.h). It may use process/ (the dialogs, the busy
// cursor); it knows nothing of the engines, which tell it how to stop what
// runs on their connections.
//
// A statement that may wait runs on its connection's worker while the GUI
// thread waits for it. An action (all the GUI thread does for one click or
// key) that has waited past about a second (0.3 s for work known to be
// long) shows one busy dialog with 取消 until its last statement is done;
// meanwhile no user input reaches a window but that dialog (a window closed
// from the program's own code still closes). What 取消 does, and what the
// clerk is told after it: docs/waiting.md.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dlg {
class Progress;
}

namespace sql {

// Whether this is the GUI thread of a program with windows.
bool on_gui_thread();

// A moment's look before a thread sleeps on what another thread does: most
// statements are back within it, and a thread woken from its sleep (its core
// woken with it) costs more than the statement. True once `told` is no
// longer `seen`; false when the moment (a twentieth of a millisecond) is over.
bool glimpse(const std::atomic<quint64> &told, quint64 seen);

// A connection's worker: runs one job at a time for the thread that owns the
// connection, which waits for it.
class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Starts `job` on the worker (once the job before it has ended, waited
    // for as the action waits: see action::wait) and returns at once. For
    // the GUI thread that owns the connection (a statement off it runs on
    // its own thread, without the worker). `cancel` stops the job: 取消 of a
    // wait for it, also of a later job's wait for it to end.
    void start(const std::function<void()> &job, const std::function<void()> &cancel = nullptr);
    // Waits up to `ms` for the job to end; true when it did.
    bool doneWithin(int ms);
    // Waits, as the action waits, until the job in hand (if any) has ended.
    void waitIdle();
    // Called by the job in hand, on the worker, once what it has left to do
    // touches neither the connection nor anything a next job uses: it counts
    // as ended (a next job starts once it has returned).
    void finishing();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::function<void()> m_job;
    std::function<void()> m_cancel;  // of the job in hand
    // Jobs started so far (changed under the lock; looked at without it too).
    std::atomic<quint64> m_started{0};
    quint64 m_running = 0;   // the one in hand (its number)
    quint64 m_ended = 0;     // the last one ended
    bool m_quit = false;
    std::thread m_thread;
};

// The waiting of the GUI thread's current action.
namespace action {

// Whether the user pressed 取消 in the current action: its statements fail
// at once as cancelled (but while an Unstoppable lives).
bool stopped();
// Whether the user pressed 取消 in the current action, also while an
// Unstoppable lives (what it does after the stop is given a moment only).
bool stopped_at_all();
// What the current action still does after its 取消 (a rollback, removing
// what it made) is given sql::kAskAfterStop in all, counted from the first
// time it asks: the milliseconds left (at least a few).
int left_after_stop();

// Whether the GUI thread is waiting for an action's statement now (events
// run meanwhile belong to that wait, not to a new action).
bool waiting();

// While it lives, the action's statements go even after 取消: asking the
// server how a commit the user stopped ended.
class Unstoppable {
public:
    Unstoppable();
    ~Unstoppable();
    Unstoppable(const Unstoppable &) = delete;
    Unstoppable &operator=(const Unstoppable &) = delete;
};
// A write was rolled back because the user stopped it (its message says so).
void note_write_stopped();
// A write of the action was stored (its commit went through, or was found
// done): stopped after it, the action says that it stored it.
void note_write_stored();
// While it lives, the action is what a click still does after a save it
// stored and said so (a message ends the action): its list read again,
// stopped, says that the change is written, as a step after the commit.
class FollowsStoredWrite {
public:
    FollowsStoredWrite();
    ~FollowsStoredWrite();
    FollowsStoredWrite(const FollowsStoredWrite &) = delete;
    FollowsStoredWrite &operator=(const FollowsStoredWrite &) = delete;

private:
    bool m_was;
};
// What the action stored is taken away again (a registration stopped after
// it made its company's database removes that database): nothing stays.
void note_write_removed();
// What the action did is not simply stopped (a commit whose outcome is not
// known, something left that its message names): its own words are said,
// not the calm text.
void keep_own_words();

// Waits for `doneWithin` (true once the work is done, waiting at most the
// milliseconds given) as the action's wait (the opening comment). The
// busy dialog, when this wait shows it, says `label` (by default that the
// database server is waited for).
void wait(const std::function<bool(int ms)> &doneWithin, const std::function<void()> &cancel, bool longWork,
          const QString &label = QString());

// Work counted in rows (an import) reports them here, and its waits on the
// server show the same dialog with the same 取消: the first report makes
// the action's busy dialog with `make` (none when it gives none: too little
// work to show), in place of the wait's own; each report shows `done`.
// False once the user has pressed 取消, while the work waits or between its
// statements: the action is stopped then, as by a wait's 取消.
bool report_rows(int done, const std::function<std::unique_ptr<dlg::Progress>()> &make);

// Ends the current action now (as the GUI thread's return to its event loop
// would): its dialog goes, what it waited and its 取消 are forgotten. For a
// new answerer of the dialogs, whose dialogs the old one's must not outlive.
void end();

} // namespace action

} // namespace sql
