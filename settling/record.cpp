// The record of saves whose outcome is not known (see record.h).
#include "settling/record.h"

#include "process/private_files.h"
#include "waits/waits.h"
#include "sql/sqlerror.h"
#include "process/whole_file.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QThread>

#include <functional>
#include <mutex>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sql {
namespace kept {

namespace {

constexpr int kLockWait = 2000;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// ---- what is said of the files themselves --------------------------------------------

std::mutex g_noticeMutex;
QStringList g_notices;
QStringList g_said;  // each said once in a run

void notice(const QString &text)
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    if (!g_said.contains(text) && !g_notices.contains(text))
        g_notices << text;
}

// ---- this copy of the program -----------------------------------------------------

// When the process `pid` started (clock ticks since the computer started):
// with its id, it names the process (an id is used again by a later one).
QString startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    // The fields after the command's name, which is in parentheses and may hold anything.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // (The 22nd field of the line, the 20th after the name.)
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

// ---- entries ------------------------------------------------------------------

// The texts of an entry, by the names the file gives them.
const std::pair<const char *, QString Entry::*> kTexts[] = {
    {"database", &Entry::database}, {"mark", &Entry::mark}, {"made", &Entry::made},
    {"identity", &Entry::identity}, {"company", &Entry::company}, {"user", &Entry::user},
    {"what", &Entry::what}, {"likeness", &Entry::likeness}, {"maker", &Entry::maker}};

QJsonObject toJson(const Entry &e)
{
    QJsonObject o;
    for (const auto &[name, text] : kTexts)
        o[QLatin1String(name)] = e.*text;
    o[QStringLiteral("transaction")] = QString::number(e.id);
    o[QStringLiteral("process")] = QString::number(e.pid);
    o[QStringLiteral("at")] = QDateTime::currentDateTime().toString(Qt::ISODate);
    return o;
}

Entry fromJson(const QJsonObject &o)
{
    Entry e;
    for (const auto &[name, text] : kTexts)
        e.*text = o.value(QLatin1String(name)).toString();
    // (An id that is not a number reads as 0: a save that can never be asked after.)
    e.id = o.value(QStringLiteral("transaction")).toString().toLongLong();
    e.pid = o.value(QStringLiteral("process")).toString().toLongLong();
    return e;
}

// (A transaction is known by its id in its database, whichever connection made it.)
bool sameSave(const QJsonObject &o, const QString &database, qint64 id)
{
    return o.value(QStringLiteral("database")).toString() == database
        && o.value(QStringLiteral("transaction")).toString().toLongLong() == id;
}

void dropEntry(QJsonArray &saves, const QString &database, qint64 id)
{
    for (int i = saves.size() - 1; i >= 0; --i)
        if (sameSave(saves.at(i).toObject(), database, id))
            saves.removeAt(i);
}

// ---- the files --------------------------------------------------------------------

// Whether this program may use the file `path` (none is fine): a file of
// its own account, readable by its owner only (made so where it is not).
bool usable(const QString &path, QString *why)
{
    const QFileInfo info(path);
    // A link is followed by nothing here (it would give another file the
    // record's content or rights), a link to nowhere included.
    if (info.isSymLink()) {
        *why = QStringLiteral("记录未确认保存的文件“%1”是一个指向“%2”的链接，不是程序自己的文件；程序不读取也不改动它，"
                              "请让管理员把这个链接移走。")
                   .arg(native(path), QDir::toNativeSeparators(info.symLinkTarget()));
        return false;
    }
    if (!info.exists())
        return true;
    if (info.ownerId() != uint(::geteuid())) {
        const QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
        *why = QStringLiteral("记录未确认保存的文件“%1”属于这台电脑的另一个用户（%2），程序不读取也不改动它；"
                              "请让它的所有者或管理员处理这个文件。")
                   .arg(native(path), owner);
        return false;
    }
    QString cause;
    if (!restrict_to_owner(path, &cause)) {
        *why = QStringLiteral("无法把文件“%1”设为只有它的所有者可以读写（%2），程序不读取也不改动它")
                   .arg(native(path), cause);
        return false;
    }
    return true;
}

enum class Read { Fine, Missing, Damaged, Unreadable };

// The saves the file `path` holds; Damaged when what it holds is not such a record.
Read readSaves(const QString &path, QJsonArray *saves, QString *why)
{
    QFile file(path);
    if (!file.exists())
        return Read::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return Read::Unreadable;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("第%1个字节处：%2").arg(error.offset + 1).arg(error.errorString());
        return Read::Damaged;
    }
    const QJsonValue list = doc.object().value(QStringLiteral("saves"));
    bool whole = doc.isObject() && list.isArray();
    for (const QJsonValue &v : list.toArray())
        whole = whole && v.isObject() && v.toObject().value(QStringLiteral("database")).isString();
    if (!whole) {
        *why = QStringLiteral("内容不是程序记下的保存");
        return Read::Damaged;
    }
    *saves = list.toArray();
    return Read::Fine;
}

// Sets the file `path`, which cannot be read, aside under a name of its
// own (never one that exists), as it is, and says so once.
bool setDamagedAside(const QString &path, const QString &cause, QString *why)
{
    const QFileInfo info(path);
    const QString stem = info.dir().absoluteFilePath(info.completeBaseName() + QStringLiteral(".damaged-")
                                                     + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString aside = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1.json").arg(n);
    if (!QFile::rename(path, aside)) {
        *why = QStringLiteral("文件“%1”已损坏（%2），也无法把它移开，程序不改动它").arg(native(path), cause);
        notice(*why);
        return false;
    }
    restrict_to_owner(aside);
    qCInfo(lcSql, "the file of unsettled saves is damaged (%s); set aside as %s", qUtf8Printable(cause),
              qUtf8Printable(aside));
    notice(QStringLiteral("记录未确认保存的文件“%1”已损坏，无法读取（%2）。程序已把它原样移到“%3”，没有改动其中的内容："
                          "其中记下的保存，程序已无法再向服务器确认，请您自行核对。")
               .arg(native(path), cause, native(aside)));
    return true;
}

// The record's lock: a file beside it (docs/unknown-saves.md), locked with
// flock while a change is made, which the system lets go of however the
// program ends. (A copy of an earlier release, which makes the file anew
// for its lock and locks it too, waits for it and is waited for.)
// (Within the program a mutex stands beside it: a file system over the
// network may lock files for a process, not for each of its threads.)
class RecordLock {
public:
    explicit RecordLock(const QString &path) : m_name(QFile::encodeName(path)) {}
    ~RecordLock()
    {
        if (m_fd >= 0) {
            ::unlink(m_name.constData());
            ::close(m_fd);
            mutex().unlock();
        }
    }
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;
    // Tries once: 0 when taken, EWOULDBLOCK while another copy holds it,
    // otherwise why it could not be made.
    int tryTake()
    {
        if (!mutex().try_lock())
            return EWOULDBLOCK;
        for (;;) {
            const int fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            const int error = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
            if (error) {
                if (fd >= 0)
                    ::close(fd);
                mutex().unlock();
                return error;
            }
            // The copy that held it may have removed it between the open and
            // the lock: then the lock is on a file that is no longer there.
            struct stat held {}, there {};
            if (::fstat(fd, &held) == 0 && ::stat(m_name.constData(), &there) == 0 && held.st_dev == there.st_dev
                && held.st_ino == there.st_ino) {
                m_fd = fd;
                return 0;
            }
            ::close(fd);
        }
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    QByteArray m_name;
    int m_fd = -1;
};

// Takes the record's lock: false, `why` saying why, when another copy of the
// program holds it past the wait (or at once, without one), or when it
// cannot be made. On the GUI thread it is waited as every wait of an action.
bool takeLock(RecordLock &lock, const QString &path, Wait wait, QString *why)
{
    QElapsedTimer waited;
    waited.start();
    int error = lock.tryTake();
    const auto held = [&error] { return error == EWOULDBLOCK; };
    // Tries again for `ms` at most, within the wait.
    const auto tryFor = [&](int ms) {
        QElapsedTimer slice;
        slice.start();
        while (held() && slice.elapsed() < ms && waited.elapsed() < kLockWait) {
            QThread::msleep(qBound(1, int(ms - slice.elapsed()), 20));
            error = lock.tryTake();
        }
    };
    if (wait == Wait::AWhile && held() && !on_gui_thread()) {
        tryFor(kLockWait);
    } else if (wait == Wait::AWhile && held()) {
        bool stopped = false;
        action::wait(
            [&](int ms) {
                tryFor(ms);
                return !held() || stopped || waited.elapsed() >= kLockWait;
            },
            [&stopped] { stopped = true; }, false, QStringLiteral("正在等待本机另一个程序让出记录文件，请稍候……"));
    }
    if (error == 0)
        return true;
    if (held())
        *why = QStringLiteral("文件“%1”正被另一个程序使用，%2秒内没有让出").arg(native(path)).arg(kLockWait / 1000);
    else
        *why = QStringLiteral("无法建立文件“%1”的锁文件“%2”：%3")
                   .arg(native(path), native(file() + QStringLiteral(".lock")), file_failure(error));
    return false;
}

// Changes the file `path` under the lock of the record: `change` gets its
// saves (none when there is no file) and says whether it changed them; they
// are written whole, owner-only. False, `why` saying why, when the file
// cannot be used now (nothing is changed then).
bool changeFile(const QString &path, const std::function<bool(QJsonArray &)> &change, QString *why,
                Wait wait = Wait::AWhile)
{
    RecordLock lock(file() + QStringLiteral(".lock"));
    if (!takeLock(lock, path, wait, why))
        return false;
    if (!usable(path, why)) {
        notice(*why);
        return false;
    }
    QJsonArray saves;
    QString cause;
    switch (readSaves(path, &saves, &cause)) {
    case Read::Damaged:
        if (!setDamagedAside(path, cause, why))
            return false;
        break;
    case Read::Unreadable:
        *why = QStringLiteral("无法读取文件“%1”：%2").arg(native(path), cause);
        return false;
    case Read::Fine:
    case Read::Missing:
        break;
    }
    if (!change(saves))
        return true;
    if (saves.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            *why = QStringLiteral("无法删除文件“%1”").arg(native(path));
            return false;
        }
        return true;
    }
    QJsonObject root;
    root[QStringLiteral("saves")] = saves;
    // (Owner-only from its first byte; a write cut short leaves it as it was.)
    if (write_whole_file(path, QJsonDocument(root).toJson(), &cause, true))
        return true;
    *why = QStringLiteral("无法写入文件“%1”：%2").arg(native(path), cause);
    return false;
}

// Whether a change of the file was `done`; logged when not, `why` (when
// given) getting its `cause`.
bool logged(bool done, const char *what, const QString &cause, QString *why = nullptr)
{
    if (!done) {
        qCInfo(lcSql, "the file of unsettled saves: %s not done: %s", what, qUtf8Printable(cause));
        if (why)
            *why = cause;
    }
    return done;
}

} // namespace

QString file()
{
    return QDir::current().absoluteFilePath(QStringLiteral("unsettled.json"));
}

QString set_aside_file()
{
    return QDir::current().absoluteFilePath(QStringLiteral("unsettled-unknown.json"));
}

QString this_program()
{
    static const QString me = QSysInfo::machineHostName() + QLatin1Char('/') + QString::number(::getpid())
        + QLatin1Char('/') + startOf(::getpid());
    return me;
}

bool running(const QString &maker)
{
    if (maker.isEmpty())
        return false;
    if (maker == this_program())
        return true;
    const QString host = maker.section(QLatin1Char('/'), 0, -3);
    if (host != QSysInfo::machineHostName())
        return true;
    const qint64 pid = maker.section(QLatin1Char('/'), -2, -2).toLongLong();
    const QString start = maker.section(QLatin1Char('/'), -1);
    return pid > 0 && !start.isEmpty() && startOf(pid) == start;
}

bool add(const Entry &e, QString *why, Wait wait)
{
    QString cause;
    const bool done = changeFile(file(), [&](QJsonArray &saves) {
        dropEntry(saves, e.database, e.id);
        saves.append(toJson(e));
        return true;
    }, &cause, wait);
    return logged(done, "an unsettled save kept", cause, why);
}

bool remove(const QString &database, qint64 id, QString *why, Wait wait)
{
    QString cause;
    const bool done = changeFile(file(), [&](QJsonArray &saves) {
        const int before = saves.size();
        dropEntry(saves, database, id);
        return saves.size() != before;
    }, &cause, wait);
    return logged(done, "a settled save removed", cause, why);
}

QVector<Entry> take_over(const QString &database)
{
    QVector<Entry> taken;
    QString why;
    const bool done = changeFile(file(), [&](QJsonArray &saves) {
        bool changed = false;
        for (int i = 0; i < saves.size(); ++i) {
            QJsonObject o = saves.at(i).toObject();
            if (o.value(QStringLiteral("database")).toString() != database)
                continue;
            const QString maker = o.value(QStringLiteral("maker")).toString();
            // Another copy's while it runs: it settles and tells it itself.
            if (maker != this_program() && running(maker))
                continue;
            taken << fromJson(o);
            if (maker != this_program()) {
                o[QStringLiteral("maker")] = this_program();
                saves[i] = o;
                changed = true;
            }
        }
        return changed;
    }, &why);
    if (!logged(done, "the unsettled saves read", why)) {
        // None is taken that the file does not say is this copy's (another
        // copy would take it as well); what that means for the clerk is said
        // where the file can still be read (it is replaced whole, never
        // changed in place). (Said once, also where the refusal was said already.)
        taken.clear();
        QJsonArray saves;
        QString cause;
        int left = 0;
        QStringList named;
        if (usable(file(), &cause) && readSaves(file(), &saves, &cause) == Read::Fine)
            for (const QJsonValue &v : qAsConst(saves))
                if (v.toObject().value(QStringLiteral("database")).toString() == database && ++left)
                    named << fromJson(v.toObject()).what;
        named.removeAll(QString());
        notice(left == 0 ? why
                         : why + QStringLiteral("。\n因此记在其中的%1笔上次未能确认的保存%2这次没有向服务器核对是否已经写入；"
                                                "磁盘腾出空间（或上述问题解决）后再次登录，程序就会核对，并告诉您结果。")
                                     .arg(left)
                                     .arg(named.isEmpty() ? QString() : QStringLiteral("（%1）").arg(named.join(QStringLiteral("、")))));
    }
    return taken;
}

bool set_aside(const Entry &e, const QString &reason, QString *why)
{
    QString cause;
    bool done = changeFile(set_aside_file(), [&](QJsonArray &saves) {
        dropEntry(saves, e.database, e.id);
        QJsonObject o = toJson(e);
        o[QStringLiteral("reason")] = reason;
        saves.append(o);
        return true;
    }, &cause);
    if (done)
        done = remove(e.database, e.id, &cause);
    return logged(done, "a save that cannot be settled set aside", cause, why);
}

QStringList take_notices()
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    QStringList told;
    told.swap(g_notices);
    g_said << told;
    return told;
}

} // namespace kept
} // namespace sql
