// Saves whose outcome the network hid, held in one list with where each
// stands: asked after until the server tells how they ended, then shown by
// the window that still shows them or told to the clerk by name (see
// settling.h); and the transaction that hands them over.
#include "settling/settling.h"

#include "sql/backend.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "sql/opening.h"
#include "waits/off_thread.h"
#include "waits/waits.h"
#include "sql/session.h"
#include "settling/record.h"
#include "waits/stopper.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <mutex>

namespace sql {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = Backend::Outcome;

// What the server is asked about one save: its database and transaction.
struct Question {
    QString driver;
    Backend::Address server;
    Backend::Trace save;
};

// ---- the saves held, and where each stands --------------------------------------------

// A save whose commit answer was lost, from then until nothing of it
// matters any more.
struct Held {
    enum class State {
        // The server could not tell yet how it ended: asked after (also in
        // the background); nothing is stored on its connection meanwhile.
        Unsettled,
        // Settled while its window showed it: that window's next save reads
        // how it ended (settle_before_saving's `ownStored`).
        Shown,
        // The same, new records found stored: until the next transaction
        // begins, a like save of another window asks the clerk first (its own
        // window has nothing left to store). One at a time.
        ShownNew,
        // New records found stored that no window showed: a like save asks
        // the clerk first (the last kKeptFound of them).
        Found,
        // Settled and told: held only while the file still names it.
        Done,
    };
    State state = State::Unsettled;
    QString key;  // the connection's name and database (keyOf)
    // Where it is asked after (the database and transaction are the entry's).
    QString driver;
    Backend::Address server;
    kept::Entry entry;  // what the file keeps of it
    // While unsettled, where its outcome goes once known: its window shows
    // it (`settled`); its window, still open, shows nothing of it (an
    // import): told by name; or no window has it any more (dropped, or never
    // had: a save an earlier run left): told by name.
    enum class Goes { Shown, Told, Released } goes = Goes::Released;
    QPointer<QObject> owner;
    std::function<void(bool)> settled;
    bool stored = false;  // once settled
    // Whether the file beside system.ini names it. An unsettled save it does
    // not keep yet (`unnoted` says why) is added, a settled one it still
    // names is taken out, in the background.
    bool inFile = false;
    QString unnoted;

    // Its window still has it (shown there or not).
    bool held() const { return owner && goes != Goes::Released; }
    bool shown() const { return owner && goes == Goes::Shown; }
    bool unsettled() const { return state == State::Unsettled; }
};

using State = Held::State;

constexpr int kKeptFound = 16;

// In the order they came (settled ones from when they were settled). Saves
// are made and settled on the GUI thread; the lock keeps the list whole for
// a transaction on another thread. Only the transitions below change it.
std::mutex g_mutex;
QVector<Held> g_held;

QString keyOf(const QSqlDatabase &db)
{
    return db.connectionName() + QLatin1Char('\n') + db.databaseName();
}

// A save held on `db`'s connection, asked after on its server.
Held heldOn(const QSqlDatabase &db)
{
    Held h;
    h.key = keyOf(db);
    h.driver = db.driverName();
    h.server = Backend::addressOf(db);
    return h;
}

QString connectionOf(const QString &key)
{
    return key.section(QLatin1Char('\n'), 0, 0);
}

// Whether `maker` is `owner` or a window inside it.
bool madeBy(const QObject *maker, const QObject *owner)
{
    for (const QObject *o = maker; o && owner; o = o->parent())
        if (o == owner)
            return true;
    return false;
}

// The saves held that `done` says have played their part go, unless the
// file still names them (then only that is left of them). The caller holds
// the lock.
template <typename Done>
void retire(Done done)
{
    for (int i = g_held.size() - 1; i >= 0; --i) {
        Held &h = g_held[i];
        if (h.state == State::Done || !done(h))
            continue;
        h.state = State::Done;
        h.settled = nullptr;
        if (!h.inFile)
            g_held.remove(i);
    }
}

// A save not known: from now on asked after. One the file gave (`fromFile`,
// a login) is held once.
void hold(const Held &h, bool fromFile)
{
    // (What the list holds by a connection's name goes with that connection.)
    forget_with_connections(forget_saves);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto same = [&h](const Held &o) {
        return o.unsettled() && o.entry.database == h.entry.database && o.entry.id == h.entry.id;
    };
    if (!fromFile || std::none_of(g_held.cbegin(), g_held.cend(), same))
        g_held << h;
}

// Its window drops what it showed of it: once known, it is told by name.
void release(const QObject *owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Held &h : g_held) {
        if (h.unsettled() && h.owner && madeBy(h.owner, owner)) {
            h.goes = Held::Goes::Released;
            h.settled = nullptr;
        }
    }
}

// The save of transaction `id` on `key`, taken out to be settled; false
// when it is settled already. It comes back with settled().
bool takeUnsettled(const QString &key, qint64 id, Held *h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < g_held.size(); ++i) {
        if (g_held.at(i).unsettled() && g_held.at(i).key == key && g_held.at(i).entry.id == id) {
            *h = g_held.takeAt(i);
            return true;
        }
    }
    return false;
}

enum class Mode { Plain, Dropping };

// How it ended is known, and shown by its window or to be told: it stands
// where it goes next. Whether the clerk is to be told by name.
bool settled(Held h, bool stored, Mode mode)
{
    const bool showing = h.shown();
    const bool like = stored && !h.entry.likeness.isEmpty();
    // (A window about to drop it keeps nothing of it for its next save.)
    const bool kept = showing && mode == Mode::Plain;
    h.state = kept ? (like ? State::ShownNew : State::Shown) : like ? State::Found : State::Done;
    h.stored = stored;
    h.settled = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Held &o : g_held)
        if (o.state == State::ShownNew && h.state == State::ShownNew)
            o.state = State::Shown;
    if (h.state != State::Done || h.inFile)
        g_held << h;
    int found = 0;
    retire([&found](const Held &o) { return o.state == State::Found && ++found > kKeptFound; });
    // (Not stored, a window about to drop it still holds its edits: its
    // question about them follows.)
    return !kept && (stored || !showing);
}

// Before `owner` saves: whether its last saves settled while it showed them
// were stored; they stand for no other window's save any more. (Those of a
// window gone go too, but for the one of new records just found stored: a
// like save still asks first.)
bool shownStored(const QObject *owner)
{
    bool stored = false;
    std::lock_guard<std::mutex> lock(g_mutex);
    retire([&](const Held &h) {
        const bool own = h.owner && madeBy(h.owner, owner);
        if ((h.state != State::Shown && h.state != State::ShownNew) || (!own && h.owner))
            return false;
        stored = stored || (own && h.stored);
        return own || h.state == State::Shown;
    });
    return stored;
}

// As a transaction on `db` begins: the words of a save found stored that
// `save` is like (one no window showed, or one another window showed just
// before), empty when none. The one just shown stands for this transaction
// alone.
QString likeOf(const QSqlDatabase &db, const Save *save)
{
    const bool compared = save && !save->likeness.isEmpty();
    const QString key = compared ? keyOf(db) : QString();
    QString found, shown;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Held &h : g_held) {
        const bool like = compared && h.key == key && h.entry.likeness == save->likeness;
        if (h.state == State::Found && like)
            found = h.entry.what;
        if (h.state == State::ShownNew) {
            // (Found stored while its own window shows it, this window's own
            // save is not like it: that window has nothing left to store.)
            if (like && !madeBy(h.owner, save->owner))
                shown = h.entry.what;
            h.state = State::Shown;
        }
    }
    return found.isEmpty() ? shown : found;
}

// The clerk means a save of its own, like those found on `key`: they are
// compared no more.
void storeAnyway(const QString &key, const QString &likeness)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    retire([&](const Held &h) { return h.state == State::Found && h.key == key && h.entry.likeness == likeness; });
}

// What the file still has to be told: saves held that it keeps where they
// no longer stand, or not where they do.
QVector<Held> unfiled()
{
    QVector<Held> those;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Held &h : qAsConst(g_held))
        if (h.inFile != h.unsettled())
            those << h;
    return those;
}

// The file took `h`, or let go of it, as asked (`done`), or did not, `why`
// saying why: the save, as it stands now, is where the file has it. (One
// taken in that was settled meanwhile is taken out again.)
void filed(const Held &h, bool done, const QString &why)
{
    const bool added = h.unsettled();
    std::lock_guard<std::mutex> lock(g_mutex);
    int i = g_held.size() - 1;
    while (i >= 0 && !(g_held[i].key == h.key && g_held[i].entry.id == h.entry.id && g_held[i].inFile == h.inFile))
        --i;
    if (i < 0 && done && added) {
        i = g_held.size();
        g_held << h;
        g_held[i].state = State::Done;
        g_held[i].settled = nullptr;
    }
    if (i < 0 || !done) {
        if (i >= 0)
            g_held[i].unnoted = why;
        return;
    }
    g_held[i].inFile = added;
    g_held[i].unnoted.clear();
    if (!added && g_held.at(i).state == State::Done)
        g_held.remove(i);
}

// ---- the words ----------------------------------------------------------------------

QWidget *windowOf(const QObject *owner)
{
    for (const QObject *o = owner; o; o = o->parent())
        if (auto *w = qobject_cast<const QWidget *>(o))
            return const_cast<QWidget *>(w)->window();
    return QApplication::activeWindow();
}

QString named(const QString &what)
{
    return what.isEmpty() ? QStringLiteral("上次的保存") : QStringLiteral("上次保存的%1").arg(what);
}

// The words that name a save: one another copy of the program made (an
// earlier run, another clerk's) names whose it was.
QString named(const Held &h)
{
    const kept::Entry &e = h.entry;
    if (e.maker.isEmpty() || e.maker == kept::this_program())
        return named(e.what);
    const QString who = e.user.isEmpty() ? QStringLiteral("本机另一个程序") : QStringLiteral("操作员%1在本机").arg(e.user);
    return QStringLiteral("%1上次保存的%2").arg(who, e.what.isEmpty() ? QStringLiteral("内容") : e.what);
}

// ---- asking the server ------------------------------------------------------------

// The longest a question waits: a session of its own opened, then its statements.
int askBound()
{
    return Backend::connectBound() + Backend::waitBound();
}

Outcome askBy(const Question &q, Clock::time_point deadline, QString *why)
{
    if (q.save.id <= 0) {
        if (why)
            *why = QStringLiteral("记下的事务编号已损坏");
        return Outcome::Never;
    }
    return Backend::forDriver(q.driver).outcome(q.server, q.save, deadline, why);
}

// The question asked as work of its own, ending by `deadline`: what it
// found is read once its task is done.
struct Asked {
    std::shared_ptr<OffThread> task;
    Outcome outcome = Outcome::NotYet;
    QString why;
};

std::shared_ptr<Asked> askOffThread(const Question &q, Clock::time_point deadline)
{
    const auto asked = std::make_shared<Asked>();
    // (What it finds goes nowhere once nobody waits for it any more.)
    asked->task = OffThread::start(deadline, [q, keep = std::weak_ptr<Asked>(asked)](const OffThread &t) {
        QString said;
        const Outcome outcome = askBy(q, t.deadline(), &said);
        if (const std::shared_ptr<Asked> a = keep.lock()) {
            a->outcome = outcome;
            a->why = said;
        }
    });
    return asked;
}

// Asked by a thread of its own while the GUI thread waits as its action
// does. Once the clerk stopped the action (取消), the answer is waited for
// a second at most: asked after in the background afterwards.
Outcome askWaiting(const Question &q, QString *why)
{
    const bool stopped = action::stopped();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(stopped ? kAskAfterStop : askBound());
    if (!on_gui_thread())
        return askBy(q, deadline, why);
    const std::shared_ptr<Asked> asked = askOffThread(q, deadline);
    Clock::time_point stopAt = Clock::time_point::max();
    action::wait(
        [&](int ms) {
            return asked->task->waitFor(ms) || asked->task->overdue()
                || (stopAt != Clock::time_point::max() && Clock::now() >= stopAt);
        },
        [&] { stopAt = Clock::now() + std::chrono::milliseconds(kAskAfterStop); }, false);
    if (!asked->task->done()) {
        if (why)
            *why = stopAt != Clock::time_point::max() ? QStringLiteral("已按您的要求不再等待数据库服务器的回答")
                                                       : QStringLiteral("数据库服务器没有回应");
        return Outcome::NotYet;
    }
    if (why)
        *why = asked->why;
    return asked->outcome;
}

// ---- the outcome --------------------------------------------------------------------

Question questionOf(const Held &h)
{
    const kept::Entry &e = h.entry;
    return {h.driver, h.server, {e.mark, e.made, e.identity, e.id, e.pid}};
}

// The outcome of the save of transaction `id` on `key` is known: the window
// that shows it shows it, or the clerk is told.
void resolve(const QString &key, qint64 id, bool stored, Mode mode)
{
    Held h;
    if (!takeUnsettled(key, id, &h))
        return;
    // (One the file cannot let go of yet is taken out of it in the background.)
    if (h.inFile)
        h.inFile = !kept::remove(h.entry.database, h.entry.id, nullptr);
    qCInfo(lcSql, "a save whose outcome was not known is settled: %s (%s)", qUtf8Printable(h.entry.what),
           stored ? "stored" : "not stored");
    // The window shows what is stored, also one about to drop it.
    if (h.shown() && h.settled)
        h.settled(stored);
    if (settled(h, stored, mode))
        dlg::information(windowOf(h.owner), QStringLiteral("保存提示"),
                         stored ? QStringLiteral("%1已确认写入。").arg(named(h))
                                : QStringLiteral("%1确认没有写入，请重新录入。").arg(named(h)));
}

// A save whose outcome the server can never tell: taken out of the list
// (nothing waits on it any more) and set aside in the file beside it; the
// words that tell the clerk so, once: here (`tellHere`), or by the caller,
// with `more` after them (the engine's own words of `why` go last, on a
// line of their own).
QString giveUp(const QString &key, qint64 id, const QString &why, bool tellHere, const QString &more = QString())
{
    Held h;
    if (!takeUnsettled(key, id, &h))
        return QString();
    qCWarning(lcSql, "the outcome of a save can never be known (%s): %s", qUtf8Printable(why),
              qUtf8Printable(h.entry.what));
    // (Not set aside, it stays in the file: asked again, and told again, at the next login.)
    QString cause;
    const bool aside = kept::set_aside(h.entry, why, &cause);
    const QString reason = why.section(QLatin1Char('\n'), 0, 0);
    const QString engine = why.section(QLatin1Char('\n'), 1).trimmed();
    const QString text = QStringLiteral("%1在提交时与数据库服务器的连接中断，而服务器已无法说明它是否写入（%2）。"
                                        "请核对这份内容是否已在数据库中：没有的话请重新录入。")
                             .arg(named(h), reason)
        + (aside ? QStringLiteral("这条记录已移到文件“%1”保存，程序不再询问它。")
                       .arg(QDir::toNativeSeparators(kept::set_aside_file()))
                 : QStringLiteral("程序不再询问它（未能把这条记录移到文件“%1”：%2）。")
                       .arg(QDir::toNativeSeparators(kept::set_aside_file()), cause))
        + more + (engine.isEmpty() ? QString() : QLatin1Char('\n') + engine);
    if (tellHere)
        dlg::warning(windowOf(h.owner), QStringLiteral("保存提示"), text);
    return text;
}

// What has to be said of the file of unsettled saves itself (damaged and
// set aside, one this program may not use), once.
void tellNotices(QWidget *parent)
{
    for (const QString &text : kept::take_notices())
        dlg::warning(parent, QStringLiteral("保存提示"), text);
}

// The unsettled saves on `key` (every key when empty), as they stand now.
QVector<Held> unsettledOn(const QString &key)
{
    QVector<Held> found;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Held &h : qAsConst(g_held))
        if (h.unsettled() && (key.isEmpty() || h.key == key))
            found << h;
    return found;
}

// Where the unsettled save that `owner` (or a window inside it) still shows
// waits; empty when none.
QString keyShownBy(const QObject *owner, QString *what = nullptr)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Held &h : qAsConst(g_held)) {
        if (owner && h.unsettled() && h.held() && madeBy(h.owner, owner)) {
            if (what)
                *what = h.entry.what;
            return h.key;
        }
    }
    return QString();
}

// Settles every save of `key` in turn, asking the server: false at the first
// the server cannot tell yet, `error` saying so in the words of `nothing`.
// One it never can is told and set aside; when it is the one that `asker`
// (a window about to save) shows, that save stops there, saying so.
bool settleKey(const QString &key, Mode mode, const QString &nothing, QString *error, const QObject *asker)
{
    for (const Held &h : unsettledOn(key)) {
        QString why;
        const Outcome outcome = askWaiting(questionOf(h), &why);
        switch (outcome) {
        case Outcome::NotYet: {
            const QString text = QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法向服务器确认它是否已经写入，%2。"
                                                "窗口中的内容仍保留；服务器恢复后请再试：程序会先确认上次的结果，不会重复写入。")
                                     .arg(named(h), nothing)
                + (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
            record(QStringLiteral("commit"), ErrorKind::Unsettled, text);
            if (error)
                *error = text;
            return false;
        }
        case Outcome::Never: {
            const bool own = asker && h.held() && madeBy(h.owner, asker);
            // Told in the window's own message: nothing of this save is stored before the clerk looked.
            const QString said = giveUp(key, h.entry.id, why, !own,
                                        own ? QStringLiteral("\n这次保存没有写入任何内容，窗口中的内容仍保留；核对之后如需保存，请再按保存。")
                                            : QString());
            if (own && !said.isEmpty()) {
                record(QStringLiteral("commit"), ErrorKind::Unsettled, said);
                if (error)
                    *error = said;
                return false;
            }
            break;
        }
        case Outcome::Committed:
        case Outcome::RolledBack:
            resolve(key, h.entry.id, outcome == Outcome::Committed, mode);
            break;
        }
    }
    return true;
}

const QString kNothingStored = QStringLiteral("本次没有写入任何内容");

// ---- asked in the background --------------------------------------------------------

// Asks the server after the unsettled saves, each in turn, from a thread of
// its own, until none is left: the outcome is known at the first moment the
// server answers, whatever the clerk does meanwhile. It is shown or told
// once the GUI thread is back in its own event loop (no action waiting, no
// dialog asking). Meanwhile it gives the file what it could not take before.
class Settler : public QObject {
public:
    static Settler *instance()
    {
        static QPointer<Settler> settler;
        if (!settler && qApp)
            settler = new Settler(qApp);
        return settler;
    }
    void wake()
    {
        if (!m_timer.isActive())
            m_timer.start(interval());
    }

private:
    explicit Settler(QObject *parent) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    // (Nothing waits for the question asked: it ends by its own deadline,
    // and what it finds then goes nowhere.)
    ~Settler() override = default;
    static int interval() { return qMax(250, Backend::reconnectPause()); }
    static bool busy()
    {
        // Nothing runs inside an action, nor under a question the clerk has not answered yet.
        return action::waiting() || QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()
            || QApplication::activePopupWidget();
    }
    void tick()
    {
        keepInFile();
        if (!busy())
            tellNotices(QApplication::activeWindow());
        if (m_asked) {
            if (!m_asked->task->done() && !m_asked->task->overdue())
                return;
            const std::shared_ptr<Asked> asked = std::move(m_asked);
            if (asked->task->done() && asked->outcome != Outcome::NotYet)
                deliver(m_lastKey, m_lastId, asked->outcome, asked->why);
        }
        const QVector<Held> waiting = unsettledOn(QString());
        if (waiting.isEmpty()) {
            if (unfiled().isEmpty())
                m_timer.stop();
            return;
        }
        // The one after the save asked last: one the server cannot tell
        // about keeps none behind it waiting.
        int last = waiting.size() - 1;
        while (last >= 0 && !(waiting.at(last).key == m_lastKey && waiting.at(last).entry.id == m_lastId))
            --last;
        const Held &h = waiting.at((last + 1) % waiting.size());
        m_lastKey = h.key;
        m_lastId = h.entry.id;
        m_asked = askOffThread(questionOf(h), Clock::now() + std::chrono::milliseconds(askBound()));
    }
    // What the file could not take before: saves not kept in it yet, and
    // settled ones still in it (without waiting on its lock).
    static void keepInFile()
    {
        for (const Held &h : unfiled()) {
            QString why;
            const bool done = h.unsettled() ? kept::add(h.entry, &why, kept::Wait::No)
                                            : kept::remove(h.entry.database, h.entry.id, nullptr, kept::Wait::No);
            filed(h, done, why);
        }
    }
    void deliver(const QString &key, qint64 id, Outcome outcome, const QString &why)
    {
        if (busy()) {
            QTimer::singleShot(100, this, [this, key, id, outcome, why] { deliver(key, id, outcome, why); });
            return;
        }
        if (outcome == Outcome::Never)
            giveUp(key, id, why, true);
        else
            resolve(key, id, outcome == Outcome::Committed, Mode::Plain);
    }

    QTimer m_timer;
    std::shared_ptr<Asked> m_asked;  // the question asked now (of the save m_lastKey, m_lastId)
    QString m_lastKey;
    qint64 m_lastId = 0;
};

void askInTheBackground()
{
    if (!on_gui_thread())
        return;
    if (Settler *s = Settler::instance())
        s->wake();
}

// ---- for the transaction --------------------------------------------------------------

// Before a transaction of `asker` (the window saving; may be null) begins
// on `db`: its saves not known are settled, except that when the save the
// server can never tell about is the one `asker` still shows, the clerk
// hears it in this save's own message (false), nothing of it stored before
// they looked.
bool settleFor(const QSqlDatabase &db, const QObject *asker, QString *error)
{
    return !db.isValid() || settleKey(keyOf(db), Mode::Plain, kNothingStored, error, asker);
}

// Before `save` begins: when it looks like a save just found stored that no
// window showed (Save::likeness), asks the clerk whether to store it all the
// same. False (save->declined, the clerk told) when not.
bool confirmLikeness(const QSqlDatabase &db, Save *save)
{
    const QString what = likeOf(db, save);
    if (what.isEmpty())
        return true;
    QWidget *parent = windowOf(save->owner);
    const QString title = QStringLiteral("保存提示");
    if (dlg::question(parent, title,
                      QStringLiteral("%1已确认写入，本次要保存的内容与它相同。\n是否仍要另外保存一份？").arg(named(what)),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes) {
        storeAnyway(keyOf(db), save->likeness);
        return true;
    }
    dlg::information(parent, title, QStringLiteral("本次没有保存，窗口中的内容仍保留。"));
    save->declined = true;
    return false;
}

// Holds the save `save` (may be null), which left `trace`, on `db`'s
// connection, unsettled: nothing is stored on the connection before it is
// settled. What the clerk must hear at once when the file beside system.ini
// could not take it (empty when it did).
QString keepUnsettled(const QSqlDatabase &db, const Backend::Trace &trace, const Save *save)
{
    Held h = heldOn(db);
    h.entry.database = db.databaseName();
    h.entry.mark = trace.mark;
    h.entry.made = trace.made;
    h.entry.company = g_company_name;
    h.entry.user = g_user_name;
    h.entry.id = trace.id;
    h.entry.pid = trace.pid;
    h.entry.maker = kept::this_program();
    if (save) {
        h.owner = save->owner;
        h.goes = !save->owner ? Held::Goes::Released : save->shown ? Held::Goes::Shown : Held::Goes::Told;
        h.entry.what = save->what;
        h.entry.likeness = save->likeness;
        h.settled = save->settled;
    }
    QString why;
    h.inFile = kept::add(h.entry, &why);
    if (!h.inFile)
        h.unnoted = why.isEmpty() ? QStringLiteral("无法写入记录文件") : why;
    hold(h, false);
    askInTheBackground();
    if (h.inFile)
        return QString();
    return QStringLiteral("这次保存也没能在本机记下（%1）：程序运行期间会继续向服务器确认，并告诉您结果；"
                          "如果在此之前程序就退出了，这台电脑就不再记得这次保存，请把它记下来，之后在窗口中核对是否已经写入。")
        .arg(h.unnoted);
}

Run::Options role(Run::Options::Role r, Send send = Send::Once)
{
    Run::Options o;
    o.role = r;
    o.send = send;
    o.silent = true;
    return o;
}

} // namespace

// ---- the transaction --------------------------------------------------------------------

void Transaction::fail(const QString &statement, ErrorKind kind, const QString &text)
{
    m_error = text;
    record(statement, kind, text);
}

Transaction::Transaction(const QSqlDatabase &db, Save *save, Marked marked) : m_db(db), m_save(save)
{
    const Backend &engine = Backend::of(m_db);
    if (m_save)
        m_save->declined = false;
    // A save before whose outcome was not known: asked first (its window, or
    // the clerk, hears it).
    if (!settleFor(m_db, m_save ? m_save->owner : nullptr, &m_error))
        return;
    // One that looks like a save just found stored is made only when the clerk says so.
    if (!confirmLikeness(m_db, m_save))
        return;
    // Sent once more on a new session when the one it met was lost: nothing was done yet.
    Run begin(m_db, engine.beginStatement(marked == Marked::Yes), {}, role(Run::Options::Role::Begin, Send::Again));
    // (Its second result, the transaction's id, server process and mark, read with it.)
    if (begin.ok() && engine.readsTransactionId() && begin.next()) {
        const QSqlQuery &q = begin.query();
        m_id = q.value(0).toLongLong();
        m_pid = q.value(1).toLongLong();
        m_began = q.value(2).toString();
        m_mark = q.value(3).toString();
        m_made = q.value(4).toString();
    }
    // (Begun, but a later part of it failed: the runner rolled it back.)
    m_active = begin.end();
    if (!m_active)
        fail(QStringLiteral("begin"), begin.kind(), begin.error());
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit(QString *error)
{
    if (!m_active) {
        if (error)
            *error = m_error;
        return false;
    }
    m_active = false;
    Run commit(m_db, QStringLiteral("commit"), {}, role(Run::Options::Role::Commit));
    if (commit.end())
        return true;
    const ErrorKind kind = commit.kind();
    // (A commit the user stopped (取消) may have been done all the same: it is
    // settled as one whose answer was lost.)
    const bool answerLost = commit.sent()
        && (kind == ErrorKind::Unreachable || kind == ErrorKind::NoAnswer || kind == ErrorKind::Cancelled)
        && m_id != 0;
    if (!answerLost) {
        // The server said no (or the session was gone before the commit was sent).
        fail(QStringLiteral("commit"), kind, commit.error());
        rollBack();
    } else {
        // The server may have committed: asked at once, from a session of
        // its own (also after 取消: the clerk must hear how it ended).
        QString why;
        const Backend::Trace trace{m_mark, m_made, QString(), m_id, m_pid};
        const Outcome outcome = askWaiting({m_db.driverName(), Backend::addressOf(m_db), trace}, &why);
        if (outcome == Outcome::Committed) {
            qCInfo(lcSql, "the answer to a commit was lost; the server says it was committed");
            action::note_write_stored();
            return true;
        }
        if (outcome == Outcome::RolledBack) {
            fail(QStringLiteral("commit"), kind,
                 commit.error() + QStringLiteral("\n（已向服务器确认：本次修改没有写入。）"));
        } else {
            // Kept with the connection until the server can tell: nothing is
            // stored on it before.
            const QString unkept = keepUnsettled(m_db, trace, m_save);
            fail(QStringLiteral("commit"), ErrorKind::Unsettled,
                 describe(ErrorKind::Unsettled, why) + (unkept.isEmpty() ? QString() : QLatin1Char('\n') + unkept));
        }
    }
    if (error)
        *error = m_error;
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    rollBack();
}

void Transaction::rollBack()
{
    // (On a session that is gone there is nothing to roll back: the runner
    // refuses to send it elsewhere. The server may not know yet that it is
    // gone, and hold the transaction's locks meanwhile: it is ended there
    // as soon as the server is reached again.)
    Run rollback(m_db, QStringLiteral("rollback"), {}, role(Run::Options::Role::Rollback));
    if (!rollback.end() && (!rollback.sent() || rollback.kind() != ErrorKind::Other))
        Backend::of(m_db).leftBehind(m_db, m_id, m_pid, m_began);
}

bool transact(const std::function<bool(QString *error)> &body, QString *error, const QSqlDatabase &db, Save *save,
              Marked marked)
{
    QString err;
    bool ok;
    {
        Transaction tx(db, save, marked);
        if (save && save->declined)
            return false;  // the clerk chose so, and was told
        ok = tx.ok() && body(&err) && tx.commit(&err);
        if (!ok && err.isEmpty())
            err = tx.error();
    }
    if (!ok && error)
        *error = err.isEmpty() ? QStringLiteral("数据库语句执行失败") : err;
    return ok;
}


// ---- for the windows ----------------------------------------------------------------

QString likeness_of(const QString &head, const QVector<QVariantList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QVariantList &r : rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    std::sort(lines.begin(), lines.end());
    return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString save_failure_text(const QString &failed, const QString &error)
{
    return last_error_kind() == ErrorKind::Unsettled ? error : failed + error;
}

bool settle_before_saving(const QObject *owner, QString *error, bool *ownStored, const QSqlDatabase &db)
{
    if (ownStored)
        *ownStored = false;
    const QString own = keyShownBy(owner);
    if ((!own.isEmpty() && !settleKey(own, Mode::Plain, kNothingStored, error, owner)) || !settleFor(db, owner, error))
        return false;
    // Its last save, settled while it showed it (now or before): the owner
    // has it in hand, and it stands for no other window's save.
    const bool stored = owner && shownStored(owner);
    if (ownStored)
        *ownStored = stored;
    return true;
}

bool settle_before_dropping(const QObject *owner, const std::function<bool(const QString &what)> &dropAnyway)
{
    QString what;
    const QString key = keyShownBy(owner, &what);
    if (key.isEmpty() || settleKey(key, Mode::Dropping, kNothingStored, nullptr, nullptr))
        return true;
    if (!dropAnyway(what))
        return false;
    release(owner);
    return true;
}

bool settle_before_removing(const QObject *owner, const QString &action, QString *error)
{
    const QString key = keyShownBy(owner);
    return key.isEmpty() || settleKey(key, Mode::Plain, QStringLiteral("本次没有%1任何内容").arg(action), error, owner);
}

void settle_kept(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return;
    const QString key = keyOf(db);
    const QVector<kept::Entry> entries = kept::take_over(db.databaseName());
    tellNotices(QApplication::activeWindow());
    for (const kept::Entry &e : entries) {
        Held h = heldOn(db);
        h.entry = e;
        h.inFile = true;  // (released: no window has it)
        hold(h, true);
    }
    if (settleKey(key, Mode::Plain, kNothingStored, nullptr, nullptr))
        return;
    // Not known yet: they stay with the connection, asked after in the background.
    QStringList left;
    for (const Held &h : unsettledOn(key))
        left << named(h);
    dlg::information(QApplication::activeWindow(), QStringLiteral("保存提示"),
                     QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法确认它是否已经写入。"
                                    "服务器回应后程序会告诉您结果；在此之前不会写入任何内容。")
                         .arg(left.join(QStringLiteral("、"))));
    askInTheBackground();
}

QStringList settle_at_end(QStringList *unkept, QString *why)
{
    QStringList keys;
    for (const Held &h : unsettledOn(QString()))
        if (!keys.contains(h.key))
            keys << h.key;
    for (const QString &key : qAsConst(keys))
        settleKey(key, Mode::Plain, kNothingStored, nullptr, nullptr);
    QStringList left;
    for (const Held &h : unsettledOn(QString())) {
        left << named(h);
        if (!h.inFile) {
            *unkept << named(h);
            *why = h.unnoted;
        }
    }
    return left;
}

QStringList unsettled_saves()
{
    QStringList words;
    for (const Held &h : unsettledOn(QString()))
        words << named(h);
    return words;
}

QString kept_saves_file()
{
    return kept::file();
}

// Its saves held go (the file keeps those not settled), and no window's
// next save reads what it showed.
void forget_saves(const QString &connectionName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto its = [&](const Held &h) { return connectionOf(h.key) == connectionName; };
    g_held.erase(std::remove_if(g_held.begin(), g_held.end(), [&](const Held &h) { return h.unsettled() && its(h); }),
                 g_held.end());
    retire([&](const Held &h) {
        return h.state == State::Shown || h.state == State::ShownNew || (h.state == State::Found && its(h));
    });
}

} // namespace sql
