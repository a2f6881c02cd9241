// Saves whose outcome the network hid: kept with their connection (and in a
// file beside system.ini, unsettled_file.h) until the server tells how their
// transaction ended, asked after in the background meanwhile, then shown by
// the window that still shows them or told to the clerk by name (see
// settling.h). One the server can never tell about is told once and set aside.
#include "core/unsettled.h"

#include "core/backend.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/off_thread.h"
#include "core/server_wait.h"
#include "core/session.h"
#include "core/unsettled_file.h"
#include "core/waiting.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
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

// A save whose commit answer was lost and whose outcome the server could
// not tell yet.
struct Pending {
    QString key;  // the connection's name and database (keyOf)
    // Where it is asked after (the database and transaction are the entry's).
    QString driver;
    Backend::Address server;
    kept::Entry entry;  // what the file keeps of it
    // Where its outcome goes once known: its window shows it (`settled`);
    // its window, still open, shows nothing of it (an import): told by name;
    // or no window has it any more (dropped, or never had: a save an earlier
    // run left): told by name.
    enum class Goes { Shown, Told, Released } goes = Goes::Released;
    QPointer<QObject> owner;
    std::function<void(bool)> settled;
    // Why the file does not keep it (yet: tried again in the background);
    // empty once it does.
    QString notNoted;

    // Its window still has it (shown there or not).
    bool held() const { return owner && goes != Goes::Released; }
    bool shown() const { return owner && goes == Goes::Shown; }
};

// A save of new records found stored that no window showed: the same
// likeness saved again asks the clerk first.
struct Found {
    QString key;
    QString what;
    QString likeness;
};

// A save settled while its window showed it, for that window's next save.
struct Shown {
    QPointer<QObject> owner;
    bool stored = false;
};

constexpr int kKeptFound = 16;

// A save of new records just found stored while its window still shows it,
// until the next transaction: a second window saving the same likeness then
// asks the clerk first (its own window has nothing left to store).
struct JustShown {
    Found found;
    QPointer<QObject> owner;
};
std::optional<JustShown> g_justShown;

// By connection and database (a connection pointed at another company keeps
// nothing of the first), in the order they came. Saves are made and
// settled on the GUI thread; the lock keeps the lists whole for the thread
// that asks in the background.
std::mutex g_mutex;
QVector<Pending> g_pending;
QVector<Found> g_found;
QVector<Shown> g_shown;
// Settled saves the file could not let go of yet (tried again in the background).
QVector<kept::Entry> g_unremoved;

QString keyOf(const QSqlDatabase &db)
{
    return db.connectionName() + QLatin1Char('\n') + db.databaseName();
}

QString connectionOf(const QString &key)
{
    return key.section(QLatin1Char('\n'), 0, 0);
}

Question questionOf(const Pending &p)
{
    const kept::Entry &e = p.entry;
    return {p.driver, p.server, {e.mark, e.made, e.identity, e.id, e.pid}};
}

// Whether `maker` is `owner` or a window inside it.
bool madeBy(const QObject *maker, const QObject *owner)
{
    for (const QObject *o = maker; o && owner; o = o->parent())
        if (o == owner)
            return true;
    return false;
}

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
QString named(const Pending &p)
{
    const kept::Entry &e = p.entry;
    if (e.maker.isEmpty() || e.maker == kept::this_program())
        return named(e.what);
    const QString who = e.user.isEmpty() ? QStringLiteral("本机另一个程序") : QStringLiteral("操作员%1在本机").arg(e.user);
    return QStringLiteral("%1上次保存的%2").arg(who, e.what.isEmpty() ? QStringLiteral("内容") : e.what);
}

QString earlierUnsettledText(const QString &name, const QString &why, const QString &nothing)
{
    return QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法向服务器确认它是否已经写入，%2。"
                          "窗口中的内容仍保留；服务器恢复后请再试：程序会先确认上次的结果，不会重复写入。")
               .arg(name, nothing)
           + (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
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

int indexOf(const QString &key, qint64 id)
{
    for (int i = 0; i < g_pending.size(); ++i)
        if (g_pending.at(i).key == key && g_pending.at(i).entry.id == id)
            return i;
    return -1;
}

// Takes the pending save of transaction `id` on `key` out of the list;
// false when it is settled already.
bool takePending(const QString &key, qint64 id, Pending *p)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const int i = indexOf(key, id);
    if (i < 0)
        return false;
    *p = g_pending.takeAt(i);
    return true;
}

void dropFromFile(const Pending &p)
{
    if (!p.notNoted.isEmpty())
        return;
    if (!kept::remove(p.entry.database, p.entry.id, nullptr)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_unremoved << p.entry;
    }
}

void tell(const Pending &p, bool stored)
{
    QWidget *parent = windowOf(p.owner);
    dlg::information(parent, QStringLiteral("保存提示"),
                     stored ? QStringLiteral("%1已确认写入。").arg(named(p))
                            : QStringLiteral("%1确认没有写入，请重新录入。").arg(named(p)));
}

enum class Mode { Plain, Dropping };

// The outcome of the save of transaction `id` on `key` is known: the window
// that shows it shows it, or the clerk is told.
void resolve(const QString &key, qint64 id, bool stored, Mode mode)
{
    Pending p;
    if (!takePending(key, id, &p))
        return;
    dropFromFile(p);
    qCInfo(lcSql, "a save whose outcome was not known is settled: %s (%s)", qUtf8Printable(p.entry.what),
           stored ? "stored" : "not stored");
    const bool showing = p.shown();
    // The window shows what is stored, also one about to drop it.
    if (showing && p.settled)
        p.settled(stored);
    if (showing && mode == Mode::Plain) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_shown.append({p.owner, stored});
        if (stored && !p.entry.likeness.isEmpty())
            g_justShown = JustShown{{key, p.entry.what, p.entry.likeness}, p.owner};
        return;
    }
    if (stored && !p.entry.likeness.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_found.append({key, p.entry.what, p.entry.likeness});
        while (g_found.size() > kKeptFound)
            g_found.removeFirst();
    }
    // (Not stored, a window about to drop it still holds its edits: its
    // question about them follows.)
    if (!stored && showing)
        return;
    tell(p, stored);
}

// A save whose outcome the server can never tell: taken out of the list
// (nothing waits on it any more) and set aside in the file beside it; the
// words that tell the clerk so, once: here (`tellHere`), or by the caller,
// with `more` after them (the engine's own words of `why` go last, on a
// line of their own).
QString giveUp(const QString &key, qint64 id, const QString &why, bool tellHere, const QString &more = QString())
{
    Pending p;
    if (!takePending(key, id, &p))
        return QString();
    qCWarning(lcSql, "the outcome of a save can never be known (%s): %s", qUtf8Printable(why),
              qUtf8Printable(p.entry.what));
    // (Not set aside, it stays in the file: asked again, and told again, at the next login.)
    QString cause;
    const bool aside = kept::set_aside(p.entry, why, &cause);
    const QString reason = why.section(QLatin1Char('\n'), 0, 0);
    const QString engine = why.section(QLatin1Char('\n'), 1).trimmed();
    const QString text = QStringLiteral("%1在提交时与数据库服务器的连接中断，而服务器已无法说明它是否写入（%2）。"
                                        "请核对这份内容是否已在数据库中：没有的话请重新录入。")
                             .arg(named(p), reason)
        + (aside ? QStringLiteral("这条记录已移到文件“%1”保存，程序不再询问它。")
                       .arg(QDir::toNativeSeparators(kept::set_aside_file()))
                 : QStringLiteral("程序不再询问它（未能把这条记录移到文件“%1”：%2）。")
                       .arg(QDir::toNativeSeparators(kept::set_aside_file()), cause))
        + more + (engine.isEmpty() ? QString() : QLatin1Char('\n') + engine);
    if (tellHere)
        dlg::warning(windowOf(p.owner), QStringLiteral("保存提示"), text);
    return text;
}

// What has to be said of the file of unsettled saves itself (damaged and
// set aside, one this program may not use), once.
void tellNotices(QWidget *parent)
{
    for (const QString &text : kept::take_notices())
        dlg::warning(parent, QStringLiteral("保存提示"), text);
}

QVector<Pending> pendingOf(const QString &key)
{
    QVector<Pending> found;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Pending &p : qAsConst(g_pending))
        if (p.key == key)
            found << p;
    return found;
}

// The unsettled save that `owner` (or a window inside it) still shows; the
// caller holds the lock.
const Pending *shownBy(const QObject *owner)
{
    for (const Pending &p : qAsConst(g_pending))
        if (owner && p.held() && madeBy(p.owner, owner))
            return &p;
    return nullptr;
}

// Settles every save of `key` in turn, asking the server: false at the first
// the server cannot tell yet, `error` saying so in the words of `nothing`.
// One it never can is told and set aside; when it is the one that `asker`
// (a window about to save) shows, that save stops there, saying so.
bool settleKey(const QString &key, Mode mode, const QString &nothing, QString *error, const QObject *asker)
{
    for (const Pending &p : pendingOf(key)) {
        QString why;
        const Outcome outcome = askWaiting(questionOf(p), &why);
        switch (outcome) {
        case Outcome::NotYet: {
            const QString text = earlierUnsettledText(named(p), why, nothing);
            record(QStringLiteral("commit"), ErrorKind::Unsettled, text);
            if (error)
                *error = text;
            return false;
        }
        case Outcome::Never: {
            const bool own = asker && p.held() && madeBy(p.owner, asker);
            // Told in the window's own message: nothing of this save is stored before the clerk looked.
            const QString said = giveUp(key, p.entry.id, why, !own,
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
            resolve(key, p.entry.id, outcome == Outcome::Committed, mode);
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
        Pending p;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_pending.isEmpty()) {
                if (g_unremoved.isEmpty())
                    m_timer.stop();
                return;
            }
            // The one after the save asked last: one the server cannot tell
            // about keeps none behind it waiting.
            const int last = indexOf(m_lastKey, m_lastId);
            p = g_pending.at(last < 0 ? 0 : (last + 1) % g_pending.size());
        }
        m_lastKey = p.key;
        m_lastId = p.entry.id;
        m_asked = askOffThread(questionOf(p), Clock::now() + std::chrono::milliseconds(askBound()));
    }
    // What the file could not take before: saves not kept in it yet, and
    // settled ones still in it (without waiting on its lock).
    static void keepInFile()
    {
        QVector<Pending> unkept;
        QVector<kept::Entry> unremoved;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const Pending &p : qAsConst(g_pending))
                if (!p.notNoted.isEmpty())
                    unkept << p;
            unremoved.swap(g_unremoved);
        }
        for (const Pending &p : qAsConst(unkept)) {
            QString why;
            const bool done = kept::add(p.entry, &why, kept::Wait::No);
            std::lock_guard<std::mutex> lock(g_mutex);
            const int i = indexOf(p.key, p.entry.id);
            if (i >= 0) {
                g_pending[i].notNoted = done ? QString() : why;
            } else if (done) {
                g_unremoved << p.entry;  // settled meanwhile
            }
        }
        for (const kept::Entry &e : qAsConst(unremoved))
            if (!kept::remove(e.database, e.id, nullptr, kept::Wait::No)) {
                std::lock_guard<std::mutex> lock(g_mutex);
                g_unremoved << e;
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

} // namespace

// ---- for the transactions -----------------------------------------------------------

namespace unsettled {

std::optional<bool> ask(const QSqlDatabase &db, const Backend::Trace &save, QString *why)
{
    switch (askWaiting({db.driverName(), Backend::addressOf(db), save}, why)) {
    case Outcome::Committed:
        return true;
    case Outcome::RolledBack:
        return false;
    case Outcome::NotYet:
    case Outcome::Never:
        break;
    }
    return std::nullopt;
}

QString keep(const QSqlDatabase &db, const Backend::Trace &trace, const Save *save)
{
    Pending p;
    p.key = keyOf(db);
    p.driver = db.driverName();
    p.server = Backend::addressOf(db);
    p.entry.database = db.databaseName();
    p.entry.mark = trace.mark;
    p.entry.made = trace.made;
    p.entry.company = g_company_name;
    p.entry.user = g_user_name;
    p.entry.id = trace.id;
    p.entry.pid = trace.pid;
    p.entry.maker = kept::this_program();
    if (save) {
        p.owner = save->owner;
        p.goes = !save->owner ? Pending::Goes::Released : save->shown ? Pending::Goes::Shown : Pending::Goes::Told;
        p.entry.what = save->what;
        p.entry.likeness = save->likeness;
        p.settled = save->settled;
    }
    QString why;
    if (!kept::add(p.entry, &why))
        p.notNoted = why.isEmpty() ? QStringLiteral("无法写入记录文件") : why;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending << p;
    }
    askInTheBackground();
    if (p.notNoted.isEmpty())
        return QString();
    return QStringLiteral("这次保存也没能在本机记下（%1）：程序运行期间会继续向服务器确认，并告诉您结果；"
                          "如果在此之前程序就退出了，这台电脑就不再记得这次保存，请把它记下来，之后在窗口中核对是否已经写入。")
        .arg(p.notNoted);
}

bool settle_for(const QSqlDatabase &db, const QObject *asker, QString *error)
{
    return !db.isValid() || settleKey(keyOf(db), Mode::Plain, kNothingStored, error, asker);
}

bool confirm_likeness(const QSqlDatabase &db, Save *save)
{
    std::optional<JustShown> justShown;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        justShown.swap(g_justShown);  // it stands for this transaction alone
    }
    if (!save || save->likeness.isEmpty())
        return true;
    const QString key = keyOf(db);
    QString what;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Found &f : qAsConst(g_found))
            if (f.key == key && f.likeness == save->likeness)
                what = f.what;
    }
    // (Found stored while its own window shows it, this window's own save
    // is not like it: that window has nothing left to store.)
    if (what.isEmpty() && justShown && justShown->found.key == key && justShown->found.likeness == save->likeness
        && !madeBy(justShown->owner, save->owner))
        what = justShown->found.what;
    if (what.isEmpty())
        return true;
    QWidget *parent = windowOf(save->owner);
    const QString title = QStringLiteral("保存提示");
    if (dlg::question(parent, title,
                      QStringLiteral("%1已确认写入，本次要保存的内容与它相同。\n是否仍要另外保存一份？").arg(named(what)),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes) {
        // Said: the clerk means a save of its own.
        std::lock_guard<std::mutex> lock(g_mutex);
        for (int i = g_found.size() - 1; i >= 0; --i)
            if (g_found.at(i).key == key && g_found.at(i).likeness == save->likeness)
                g_found.remove(i);
        return true;
    }
    dlg::information(parent, title, QStringLiteral("本次没有保存，窗口中的内容仍保留。"));
    save->declined = true;
    return false;
}

} // namespace unsettled

// ---- for the windows ----------------------------------------------------------------

QString likeness_of(const QString &head, const QVector<Row> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const Row &r : rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    std::sort(lines.begin(), lines.end());
    return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

bool settle(QString *error, const QSqlDatabase &db)
{
    return unsettled::settle_for(db, nullptr, error);
}

bool settle_own(const QObject *owner, bool *ownStored, QString *error, const QSqlDatabase &db)
{
    if (ownStored)
        *ownStored = false;
    if (!unsettled::settle_for(db, owner, error))
        return false;
    // Its last save, settled while it showed it (now or before): the owner
    // has it in hand, and it stands for no other window's save.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_justShown && madeBy(g_justShown->owner, owner))
        g_justShown.reset();
    for (int i = g_shown.size() - 1; i >= 0; --i) {
        const Shown &s = g_shown.at(i);
        if (!s.owner || madeBy(s.owner, owner)) {
            if (s.owner && ownStored && !*ownStored)
                *ownStored = s.stored;
            g_shown.remove(i);
        }
    }
    return true;
}

bool settle_before_dropping(QString *error, const QSqlDatabase &db)
{
    return !db.isValid() || settleKey(keyOf(db), Mode::Dropping, kNothingStored, error, nullptr);
}

bool settle_before_removing(const QObject *owner, const QString &action, QString *error)
{
    QString key;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Pending *p = shownBy(owner);
        if (!p)
            return true;
        key = p->key;
    }
    return settleKey(key, Mode::Plain, QStringLiteral("本次没有%1任何内容").arg(action), error, owner);
}

Unsettled unsettled_of(const QObject *owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Pending *p = shownBy(owner);
    return p ? Unsettled{p->entry.what, connectionOf(p->key)} : Unsettled{};
}

void release_unsettled(const QObject *owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Pending &p : g_pending) {
        if (p.owner && madeBy(p.owner, owner)) {
            p.goes = Pending::Goes::Released;
            p.settled = nullptr;
        }
    }
}

QStringList unsettled_saves()
{
    QStringList words;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Pending &p : qAsConst(g_pending))
        words << named(p);
    return words;
}

QStringList unsettled_not_kept(QString *why)
{
    QStringList words;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Pending &p : qAsConst(g_pending)) {
        if (p.notNoted.isEmpty())
            continue;
        words << named(p);
        if (why)
            *why = p.notNoted;
    }
    return words;
}

void settle_all()
{
    QStringList keys;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Pending &p : qAsConst(g_pending))
            if (!keys.contains(p.key))
                keys << p.key;
    }
    for (const QString &key : qAsConst(keys))
        settleKey(key, Mode::Plain, kNothingStored, nullptr, nullptr);
}

void settle_kept(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return;
    const QString key = keyOf(db);
    const QVector<kept::Entry> entries = kept::take_over(db.databaseName());
    tellNotices(QApplication::activeWindow());
    for (const kept::Entry &e : entries) {
        Pending p;
        p.key = key;
        p.driver = db.driverName();
        p.server = Backend::addressOf(db);
        p.entry = e;
        // (Released: no window has it; noted: the file keeps it.)
        std::lock_guard<std::mutex> lock(g_mutex);
        bool known = false;
        for (const Pending &q : qAsConst(g_pending))
            known = known || (q.entry.database == e.database && q.entry.id == e.id);
        if (!known)
            g_pending << p;
    }
    if (settleKey(key, Mode::Plain, kNothingStored, nullptr, nullptr))
        return;
    // Not known yet: they stay with the connection, asked after in the background.
    QStringList left;
    for (const Pending &p : pendingOf(key))
        left << named(p);
    dlg::information(QApplication::activeWindow(), QStringLiteral("保存提示"),
                     QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法确认它是否已经写入。"
                                    "服务器回应后程序会告诉您结果；在此之前不会写入任何内容。")
                         .arg(left.join(QStringLiteral("、"))));
    askInTheBackground();
}

QString kept_saves_file()
{
    return kept::file();
}

void forget_saves(const QString &connectionName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = g_pending.size() - 1; i >= 0; --i)
        if (connectionOf(g_pending.at(i).key) == connectionName)
            g_pending.remove(i);
    for (int i = g_found.size() - 1; i >= 0; --i)
        if (connectionOf(g_found.at(i).key) == connectionName)
            g_found.remove(i);
    g_shown.clear();
    g_justShown.reset();
}

QString save_failure_text(const QString &failed, const QString &error)
{
    return last_error_kind() == ErrorKind::Unsettled ? error : failed + error;
}

// ---- transactions ---------------------------------------------------------------

namespace {

Run::Options role(Run::Options::Role r, Send send = Send::Once)
{
    Run::Options o;
    o.role = r;
    o.send = send;
    o.silent = true;
    return o;
}

} // namespace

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
    if (!unsettled::settle_for(m_db, m_save ? m_save->owner : nullptr, &m_error))
        return;
    // One that looks like a save just found stored is made only when the clerk says so.
    if (!unsettled::confirm_likeness(m_db, m_save))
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
        const std::optional<bool> stored = unsettled::ask(m_db, {m_mark, m_made, QString(), m_id, m_pid}, &why);
        if (stored && *stored) {
            qCInfo(lcSql, "the answer to a commit was lost; the server says it was committed");
            action::note_write_stored();
            return true;
        }
        if (stored) {
            fail(QStringLiteral("commit"), kind,
                 commit.error() + QStringLiteral("\n（已向服务器确认：本次修改没有写入。）"));
        } else {
            // Kept with the connection until the server can tell: nothing is
            // stored on it before.
            const QString unkept = unsettled::keep(m_db, {m_mark, m_made, QString(), m_id, m_pid}, m_save);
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

} // namespace sql
