// Saves whose outcome the network hid: kept with their connection (and in a
// file beside system.ini) until the server tells how their transaction
// ended, asked after in the background meanwhile, then shown by the window
// that still shows them or told to the clerk by name (see sqlutil.h).
#include "core/unsettled.h"

#include "core/backend.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/private_files.h"
#include "core/server_wait.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace sql {

namespace {

// What opens a session of its own on the server of a connection.
struct Server {
    QString driver;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString options;
};

Server serverOf(const QSqlDatabase &db)
{
    return {db.driverName(), db.hostName(), db.port(), db.userName(), db.password(), db.databaseName(),
            db.connectOptions()};
}

// A save whose commit answer was lost and whose outcome the server could
// not tell yet.
struct Pending {
    QString key;  // the connection's name and database (keyOf)
    QString connectionName;
    QString company;
    Server server;
    qint64 id = 0;
    qint64 pid = 0;
    QPointer<QObject> owner;
    // Its window dropped what it showed of it (or there never was one, as
    // for a save left by an earlier run): the outcome is told, not shown.
    bool released = false;
    QString what;
    QString likeness;
    std::function<void(bool)> settled;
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
// nothing of the first). Saves are made and settled on the GUI thread; the
// lock keeps the maps whole for the thread that asks in the background.
std::mutex g_mutex;
QHash<QString, Pending> g_pending;
QVector<Found> g_found;
QVector<Shown> g_shown;

QString keyOf(const QSqlDatabase &db)
{
    return db.connectionName() + QLatin1Char('\n') + db.databaseName();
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

QString earlierUnsettledText(const QString &what, const QString &why, const QString &nothing)
{
    return QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法向服务器确认它是否已经写入，%2。"
                          "窗口中的内容仍保留；服务器恢复后请再试：程序会先确认上次的结果，不会重复写入。")
               .arg(named(what), nothing)
           + (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
}

// ---- the file beside system.ini ------------------------------------------------------

QJsonObject entryOf(const Pending &p)
{
    QJsonObject o;
    o[QStringLiteral("connection")] = p.connectionName;
    o[QStringLiteral("database")] = p.server.database;
    o[QStringLiteral("company")] = p.company;
    o[QStringLiteral("transaction")] = QString::number(p.id);
    o[QStringLiteral("process")] = QString::number(p.pid);
    o[QStringLiteral("what")] = p.what;
    o[QStringLiteral("likeness")] = p.likeness;
    o[QStringLiteral("at")] = QDateTime::currentDateTime().toString(Qt::ISODate);
    return o;
}

// (A transaction is known by its id in its database, whichever connection made it.)
bool sameSave(const QJsonObject &o, const QString &database, qint64 id)
{
    return o.value(QStringLiteral("database")).toString() == database
        && o.value(QStringLiteral("transaction")).toString().toLongLong() == id;
}

QJsonArray readKept()
{
    QFile file(kept_saves_file());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("saves")).toArray();
}

// Changes the file under a lock (two programs started in one folder keep
// each other's saves), written whole and readable by its owner only.
void changeKept(const std::function<void(QJsonArray &)> &change)
{
    const QString path = kept_saves_file();
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(2000)) {
        qCWarning(lcSql, "the file of unsettled saves is locked: %s", qUtf8Printable(path));
        return;
    }
    QJsonArray saves = readKept();
    change(saves);
    if (saves.isEmpty()) {
        QFile::remove(path);
        return;
    }
    if (!QFile::exists(path)) {
        // Made owner-only before anything is written into it.
        QFile made(path);
        if (made.open(QIODevice::WriteOnly))
            made.close();
        restrict_to_owner(path);
    }
    QSaveFile file(path);
    QJsonObject root;
    root[QStringLiteral("saves")] = saves;
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qCWarning(lcSql, "the file of unsettled saves cannot be written: %s", qUtf8Printable(path));
        return;
    }
    restrict_to_owner(path);
}

void dropEntry(QJsonArray &saves, const Pending &p)
{
    for (int i = saves.size() - 1; i >= 0; --i)
        if (sameSave(saves.at(i).toObject(), p.server.database, p.id))
            saves.removeAt(i);
}

void keepInFile(const Pending &p)
{
    changeKept([&](QJsonArray &saves) {
        dropEntry(saves, p);
        saves.append(entryOf(p));
    });
}

void dropFromFile(const Pending &p)
{
    changeKept([&](QJsonArray &saves) { dropEntry(saves, p); });
}

// ---- asking the server ------------------------------------------------------------

std::optional<bool> askOn(const Server &s, qint64 id, qint64 pid, QString *why)
{
    static std::atomic<int> asked{0};
    const QString name = QStringLiteral("settle_%1").arg(++asked);
    std::optional<bool> outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(s.database);
        db.setConnectOptions(s.options);
        if (db.open())
            outcome = Backend::of(db).committed(db, id, pid, why);
        else if (why)
            *why = db.lastError().text().trimmed();
        forget_state(name);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

std::optional<bool> askWaiting(const Server &s, qint64 id, qint64 pid, QString *why)
{
    if (!on_gui_thread())
        return askOn(s, id, pid, why);
    // Asked by a thread of its own while this one waits as its action does
    // (opening a session may take up to the bound on connecting).
    QString said;
    std::packaged_task<std::optional<bool>()> task([&] { return askOn(s, id, pid, &said); });
    std::future<std::optional<bool>> answer = task.get_future();
    std::thread asking(std::move(task));
    action::wait([&](int ms) { return answer.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; },
                 nullptr, false);
    asking.join();
    if (why)
        *why = said;
    return answer.get();
}

// ---- the outcome --------------------------------------------------------------------

void tell(const Pending &p, bool stored)
{
    QWidget *parent = windowOf(p.owner);
    dlg::information(parent, QStringLiteral("保存提示"),
                     stored ? QStringLiteral("%1已确认写入。").arg(named(p.what))
                            : QStringLiteral("%1确认没有写入，请重新录入。").arg(named(p.what)));
}

enum class Mode { Plain, Dropping };

// The outcome of the save of transaction `id` on `key` is known: the window
// that shows it shows it, or the clerk is told.
void resolve(const QString &key, qint64 id, bool stored, Mode mode)
{
    Pending p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_pending.find(key);
        if (it == g_pending.end() || it->id != id)
            return;  // settled already
        p = it.value();
        g_pending.erase(it);
    }
    dropFromFile(p);
    qCInfo(lcSql, "a save whose outcome was not known is settled: %s (%s)", qUtf8Printable(p.what),
           stored ? "stored" : "not stored");
    const bool showing = p.owner && !p.released;
    // The window shows what is stored, also one about to drop it.
    if (showing && p.settled)
        p.settled(stored);
    if (showing && mode == Mode::Plain) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_shown.append({p.owner, stored});
        if (stored && !p.likeness.isEmpty())
            g_justShown = JustShown{{key, p.what, p.likeness}, p.owner};
        return;
    }
    if (stored && !p.likeness.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_found.append({key, p.what, p.likeness});
        while (g_found.size() > kKeptFound)
            g_found.removeFirst();
    }
    // (Not stored, a window about to drop it still holds its edits: its
    // question about them follows.)
    if (!stored && showing)
        return;
    tell(p, stored);
}

bool pendingOf(const QString &key, Pending *p)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_pending.constFind(key);
    if (it == g_pending.constEnd())
        return false;
    *p = it.value();
    return true;
}

// The unsettled save that `owner` (or a window inside it) still shows; the
// caller holds the lock.
QHash<QString, Pending>::const_iterator shownBy(const QObject *owner)
{
    for (auto it = g_pending.cbegin(); owner && it != g_pending.cend(); ++it)
        if (it->owner && !it->released && madeBy(it->owner, owner))
            return it;
    return g_pending.cend();
}

bool settleKey(const QString &key, Mode mode, const QString &nothing, QString *error)
{
    Pending p;
    if (!pendingOf(key, &p))
        return true;
    QString why;
    const std::optional<bool> stored = askWaiting(p.server, p.id, p.pid, &why);
    if (!stored) {
        const QString text = earlierUnsettledText(p.what, why, nothing);
        record(QStringLiteral("commit"), ErrorKind::Unsettled, text);
        if (error)
            *error = text;
        return false;
    }
    resolve(key, p.id, *stored, mode);
    return true;
}

const QString kNothingStored = QStringLiteral("本次没有写入任何内容");

// ---- asked in the background --------------------------------------------------------

// Asks the server after the unsettled saves, one at a time, from a thread of
// its own, until none is left: the outcome is known at the first moment the
// server answers, whatever the clerk does meanwhile. It is shown or told
// once the GUI thread is back in its own event loop (no action waiting, no
// dialog asking).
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
        connect(&m_timer, &QTimer::timeout, this, [this] { ask(); });
    }
    ~Settler() override
    {
        if (m_asking.joinable())
            m_asking.join();
    }
    static int interval() { return qMax(250, Backend::reconnectPause()); }
    void ask()
    {
        if (m_busy)
            return;
        Pending p;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_pending.isEmpty()) {
                m_timer.stop();
                return;
            }
            p = g_pending.begin().value();
        }
        if (m_asking.joinable())
            m_asking.join();
        m_busy = true;
        m_asking = std::thread([this, p] {
            const std::optional<bool> stored = askOn(p.server, p.id, p.pid, nullptr);
            QMetaObject::invokeMethod(this, [this, key = p.key, id = p.id, stored] {
                m_busy = false;
                if (stored)
                    deliver(key, id, *stored);
            }, Qt::QueuedConnection);
        });
    }
    void deliver(const QString &key, qint64 id, bool stored)
    {
        // Nothing runs inside an action, nor under a question the clerk has not answered yet.
        const bool busy = action::waiting() || QThread::currentThread()->loopLevel() > 1
            || QApplication::activeModalWidget() || QApplication::activePopupWidget();
        if (busy) {
            QTimer::singleShot(100, this, [this, key, id, stored] { deliver(key, id, stored); });
            return;
        }
        resolve(key, id, stored, Mode::Plain);
    }

    QTimer m_timer;
    std::thread m_asking;
    bool m_busy = false;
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

std::optional<bool> ask(const QSqlDatabase &db, qint64 id, qint64 pid, QString *why)
{
    return askWaiting(serverOf(db), id, pid, why);
}

void keep(const QSqlDatabase &db, qint64 id, qint64 pid, const Save *save)
{
    Pending p;
    p.key = keyOf(db);
    p.connectionName = db.connectionName();
    p.company = g_company_name;
    p.server = serverOf(db);
    p.id = id;
    p.pid = pid;
    if (save) {
        p.owner = save->owner;
        p.released = !save->owner;
        p.what = save->what;
        p.likeness = save->likeness;
        p.settled = save->settled;
    } else {
        p.released = true;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending[p.key] = p;
    }
    keepInFile(p);
    askInTheBackground();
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
    return !db.isValid() || settleKey(keyOf(db), Mode::Plain, kNothingStored, error);
}

bool settle_own(const QObject *owner, bool *ownStored, QString *error, const QSqlDatabase &db)
{
    if (ownStored)
        *ownStored = false;
    if (!settle(error, db))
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
    return !db.isValid() || settleKey(keyOf(db), Mode::Dropping, kNothingStored, error);
}

bool settle_before_removing(const QObject *owner, const QString &action, QString *error)
{
    QString key;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = shownBy(owner);
        if (it == g_pending.cend())
            return true;
        key = it.key();
    }
    return settleKey(key, Mode::Plain, QStringLiteral("本次没有%1任何内容").arg(action), error);
}

Unsettled unsettled_of(const QObject *owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = shownBy(owner);
    return it == g_pending.cend() ? Unsettled{} : Unsettled{it->what, it->connectionName};
}

void release_unsettled(const QObject *owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
        if (it->owner && madeBy(it->owner, owner)) {
            it->released = true;
            it->settled = nullptr;
        }
    }
}

QStringList unsettled_saves()
{
    QStringList words;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Pending &p : qAsConst(g_pending))
        words << named(p.what);
    return words;
}

void settle_all()
{
    QStringList keys;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        keys = g_pending.keys();
    }
    for (const QString &key : qAsConst(keys))
        settleKey(key, Mode::Plain, kNothingStored, nullptr);
}

void settle_kept(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return;
    const QString key = keyOf(db);
    for (const QJsonValue &v : readKept()) {
        // Any connection to its database settles it.
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("database")).toString() != db.databaseName())
            continue;
        Pending p;
        p.key = key;
        p.connectionName = db.connectionName();
        p.company = o.value(QStringLiteral("company")).toString();
        p.server = serverOf(db);
        p.id = o.value(QStringLiteral("transaction")).toString().toLongLong();
        p.pid = o.value(QStringLiteral("process")).toString().toLongLong();
        p.released = true;
        p.what = o.value(QStringLiteral("what")).toString();
        p.likeness = o.value(QStringLiteral("likeness")).toString();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_pending.contains(key))
                return;  // one at a time: the next once this one is settled
            g_pending.insert(key, p);
        }
        if (!settleKey(key, Mode::Plain, kNothingStored, nullptr)) {
            // Not known yet: it stays with the connection, asked after in the background.
            dlg::information(QApplication::activeWindow(), QStringLiteral("保存提示"),
                             QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法确认它是否已经写入。"
                                            "服务器回应后程序会告诉您结果；在此之前不会写入任何内容。")
                                 .arg(named(p.what)));
            askInTheBackground();
            return;
        }
    }
}

QString kept_saves_file()
{
    return QDir::current().absoluteFilePath(QStringLiteral("unsettled.json"));
}

void forget_saves(const QString &connectionName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_pending.begin(); it != g_pending.end();)
        it = connectionOf(it.key()) == connectionName ? g_pending.erase(it) : std::next(it);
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

} // namespace sql
