#include "admin/registration.h"

#include "common/password.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "process/system_ini.h"
#include "process/whole_file.h"
#include "db/databases.h"

#include <QFile>
#include <QSqlError>

namespace {

std::function<void(RegistrationStep)> &hook()
{
    static std::function<void(RegistrationStep)> h;
    return h;
}

void reached(RegistrationStep step)
{
    if (hook())
        hook()(step);
}

// The first account of the new company (id 1, the administrator) with every
// right, written into the new database before it is in place.
bool create_administrator(QSqlDatabase &db, const CompanyRegistration &r, const QString &hash, QString *error)
{
    QString err;
    QStringList rights;
    for (const sql::Row &row : sql::rows(QStringLiteral("select name from power order by id"), {}, db, &err))
        rights << row.value(0).toString();
    if (!err.isEmpty()) {
        *error = err;
        return false;
    }
    return sql::transact([&](QString *e) {
        return sql::exec(QStringLiteral("insert into login (name,password) values (?,?)"), {r.userName, hash}, e, db)
            && sql::exec(QStringLiteral("insert into %1 (name,power) values (?,?)").arg(Backend::userTable()),
                         {r.userName, rights.join(QLatin1Char(','))}, e, db);
    }, error, db);
}

// While registrations are held off, with no registry row for `shortName`: a
// database under that name is what a registration that died half-way left
// (no other registration runs now) and is removed, unless it holds more than
// a registration writes. False when it stays.
bool remove_leftover(const QString &shortName, bool *foreign, QString *error)
{
    *foreign = false;
    QString failed;
    if (!databases::database_exists(shortName, &failed)) {
        if (failed.isEmpty())
            return true;
        *error = failed;
        return false;
    }
    if (!databases::is_unfinished_company(shortName, &failed)) {
        *foreign = failed.isEmpty();
        if (!failed.isEmpty())
            *error = failed;
        return false;
    }
    return databases::drop_database(shortName, error);
}

// What system.ini held before the registration replaced it.
struct SavedFile {
    explicit SavedFile(const QString &path) : path(path)
    {
        QFile f(path);
        existed = f.open(QIODevice::ReadOnly);
        if (existed)
            bytes = f.readAll();
    }
    void restore() const
    {
        if (!existed) {
            QFile::remove(path);
            return;
        }
        // (Whole or not at all, owner-only: as the registration writes it.)
        write_whole_file(path, bytes, nullptr, true);
    }
    QString path;
    bool existed = false;
    QByteArray bytes;
};

// How a registration that did not happen says why: the user's input (a
// warning to correct it), or the step that failed with the reason.
class Outcome {
public:
    Outcome(QString *error, bool *inputProblem) : m_error(error), m_inputProblem(inputProblem) {}
    bool input(const QString &text) const { return fail(true, text); }
    bool failure(const QString &step, const QString &why = QString()) const
    {
        return fail(false, why.isEmpty() ? step : step + QStringLiteral("：") + why);
    }

private:
    bool fail(bool input, const QString &text) const
    {
        if (m_inputProblem)
            *m_inputProblem = input;
        if (m_error)
            *m_error = text;
        return false;
    }
    QString *m_error;
    bool *m_inputProblem;
};

// The answer when the full name or the short name is taken.
const QString &duplicate_names()
{
    static const QString text = QStringLiteral("公司名称或简称重复！");
    return text;
}

// What is wrong with the short name before anything is opened: its form, or
// one of the names the registry and the template keep. Empty when nothing.
QString short_name_problem(const QString &shortName)
{
    if (!is_valid_db_name(shortName))
        return QStringLiteral("简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！");
    if (shortName.compare(QLatin1String("sqldb"), Qt::CaseInsensitive) == 0
        || shortName.compare(QLatin1String("kovra"), Qt::CaseInsensitive) == 0)
        return duplicate_names();
    return QString();
}

// The registry on a connection of the registration's own.
bool open_registry(QSqlDatabase *reg, QString *error)
{
    remove_connection(QStringLiteral("conn2"));
    *reg = add_configured_database(QStringLiteral("conn2"));
    return configure_and_open(*reg, QStringLiteral("sqldb"), error);
}

// One registration at a time, across workstations: a key the registry's
// session holds, not a transaction (the company's database is made and
// removed on other sessions, which a busy server may take long over, and no
// transaction waits on another session's work). Let go of as the
// registration ends (on a server the registry's session ends with it), or
// with the session or the program however it ends.
class Registrations {
public:
    explicit Registrations(QSqlDatabase &reg) : m_reg(reg) {}
    ~Registrations()
    {
        if (m_held)
            Backend::of(m_reg).releaseKey(key(), m_reg, m_session);
    }
    Registrations(const Registrations &) = delete;
    Registrations &operator=(const Registrations &) = delete;

    // Waits until no other registration runs, then holds them off.
    bool hold(QString *error)
    {
        m_held = Backend::of(m_reg).holdKey(key(), m_reg, &m_session, error);
        return m_held;
    }
    // Whether the registry's session is still the one holding them off
    // (one lost since let go of them: another registration may have run).
    bool held() const
    {
        const Backend &b = Backend::of(m_reg);
        return m_held && !b.connectionLost(m_reg) && b.sessionId(m_reg) == m_session;
    }

private:
    static QString key() { return QStringLiteral("company registration"); }
    QSqlDatabase &m_reg;
    bool m_held = false;
    qint64 m_session = 0;
};

// Whether the registry lists the full name or the short name (in any case)
// already; nothing when that cannot be read.
std::optional<bool> names_taken(QSqlDatabase &reg, const CompanyRegistration &r, QString *error)
{
    const std::optional<QVariant> count =
        sql::value(QStringLiteral("select count(*) from erpdb where name=? or lower(db_name)=lower(?)"),
                   {r.fullName, r.shortName}, error, reg);
    if (!count)
        return std::nullopt;
    return count->toInt() > 0;
}

// The company's database with its administrator, in place only when complete.
bool make_database(const CompanyRegistration &r, const QString &hash, QString *error)
{
    return databases::create_company_database(r.shortName, [&](QSqlDatabase &db, QString *e) {
        reached(RegistrationStep::DatabaseMade);
        if (!create_administrator(db, r, hash, e))
            return false;
        reached(RegistrationStep::AdministratorMade);
        return true;
    }, error);
}

// What the message of a registration undone says of the database it could
// not remove, naming it; said in these words also after 取消 (it is not
// simply stopped).
QString left_behind(const QString &shortName, const QString &why)
{
    sql::action::keep_own_words();
    return QStringLiteral("新建的账套数据库“%1”未能删除，它仍然留着：请让管理员删除它。\n")
               .arg(Backend::configured().physicalName(db_config(), shortName))
        + why;
}

// Removes the database this registration made, while registrations are
// held off; what stayed when it cannot (empty when it went). Also after
// 取消: a registration the clerk stopped leaves nothing behind.
QString drop_made_database(const QString &shortName)
{
    const sql::action::Unstoppable undoing;
    QString cleanup;
    if (!databases::drop_database(shortName, &cleanup))
        return left_behind(shortName, cleanup);
    sql::action::note_write_removed();
    return QString();
}

bool write_registry_row(QSqlDatabase &reg, const CompanyRegistration &r, QString *error)
{
    return sql::exec(QStringLiteral("insert into erpdb (name,db_name,user_name,tel) values (?,?,?,?)"),
                     {r.fullName, r.shortName, r.contact, r.tel}, error, reg);
}

// The database this registration made, once its registry row cannot be
// written: removed while registrations are still held off by this one, or,
// when the registry's session was lost meanwhile (and with it the hold),
// once they are held off again, and only when it surely has no registry
// row (by then it may be another registration's). Also after 取消, as
// drop_made_database; what stayed when it cannot be told or removed (empty
// when it went, or is another registration's).
QString remove_unregistered(Registrations &registrations, QSqlDatabase &reg, const QString &shortName)
{
    if (registrations.held())
        return drop_made_database(shortName);
    const sql::action::Unstoppable undoing;
    QString why;
    if (!registrations.hold(&why))
        return left_behind(shortName, why);
    const std::optional<QVariant> registered = sql::value(
        QStringLiteral("select count(*) from erpdb where lower(db_name)=lower(?)"), {shortName}, &why, reg);
    if (!registered)
        return left_behind(shortName, why);
    if (registered->toInt() > 0)
        return QString();
    bool foreign = false;
    if (!remove_leftover(shortName, &foreign, &why))
        return foreign ? QString() : left_behind(shortName, why);
    sql::action::note_write_removed();
    return QString();
}

} // namespace

bool is_complete(const CompanyRegistration &r)
{
    return !r.fullName.isEmpty() && !r.shortName.isEmpty() && !r.contact.isEmpty() && !r.tel.isEmpty()
        && !r.userName.isEmpty() && !r.password.isEmpty();
}

void set_registration_hook(const std::function<void(RegistrationStep)> &h)
{
    hook() = h;
}

bool register_company(const CompanyRegistration &r, QString *error, bool *inputProblem, sql::Save *save)
{
    const Outcome outcome(error, inputProblem);
    const QString problem = short_name_problem(r.shortName);
    if (!problem.isEmpty())
        return outcome.input(problem);
    // The slow part before the lock, so that other registrations wait less.
    const QString hash = hash_password(r.password);
    if (hash.isEmpty())
        return outcome.failure(QStringLiteral("密码加密失败"));

    QString err;
    QSqlDatabase reg;
    if (!open_registry(&reg, &err))
        return outcome.failure(QStringLiteral("无法连接账套登记库"), err);
    // One registration at a time across workstations, held off from here
    // until the company is complete; its row becomes visible with the
    // registry's commit, never before. (A registration before whose
    // outcome was not known is settled first: stored, its names are taken,
    // and the same one is refused below.)
    Registrations registrations(reg);
    if (!sql::settle_before_saving(nullptr, &err, nullptr, reg) || !registrations.hold(&err))
        return outcome.failure(QStringLiteral("无法锁定账套登记库"), err);
    const std::optional<bool> taken = names_taken(reg, r, &err);
    if (!taken)
        return outcome.failure(QStringLiteral("无法读取账套登记库"), err);
    if (*taken)
        return outcome.input(duplicate_names());
    reached(RegistrationStep::NamesChecked);

    bool foreign = false;
    if (!remove_leftover(r.shortName, &foreign, &err))
        return foreign ? outcome.input(duplicate_names())
                       : outcome.failure(QStringLiteral("无法删除未完成注册留下的数据库"), err);

    // 1. the database with its administrator (removed again by the backend
    //    when it fails)
    if (!make_database(r, hash, &err)) {
        sql::action::note_write_removed();
        return outcome.failure(QStringLiteral("创建账套数据库失败"), err);
    }
    reached(RegistrationStep::DatabasePlaced);

    // 2. the registry row, in the registry's transaction, which waits on
    //    nothing but its own statements and the local system.ini
    const SavedFile previousIni(QStringLiteral("system.ini"));
    bool iniWritten = false;
    sql::Transaction tx(reg, save);
    // What was made is undone once the transaction is over.
    const auto undone = [&](const QString &why) {
        tx.rollback();
        if (iniWritten)
            previousIni.restore();
        const QString left = remove_unregistered(registrations, reg, r.shortName);
        return left.isEmpty() ? why : why.isEmpty() ? left : why + QStringLiteral("；") + left;
    };
    if (!tx.ok())
        return outcome.failure(QStringLiteral("写入账套登记失败"), undone(tx.error()));
    if (!registrations.held())
        return outcome.failure(QStringLiteral("写入账套登记失败"),
                               undone(sql::describe(sql::ErrorKind::Unreachable, QString())));
    if (!write_registry_row(reg, r, &err))
        return outcome.failure(QStringLiteral("写入账套登记失败"), undone(err));
    reached(RegistrationStep::RowInserted);

    // 3. the company to preselect at the next login
    iniWritten = true;
    if (!write_system_ini(r.fullName, &err))
        return outcome.failure(undone(err));
    reached(RegistrationStep::SystemIniWritten);

    // 4. visible to everyone
    if (!tx.commit(&err)) {
        // (Whether it was committed is not known yet: nothing is removed.)
        if (sql::last_error_kind() == sql::ErrorKind::Unsettled) {
            previousIni.restore();
            return outcome.failure(QStringLiteral("写入账套登记失败"), err);
        }
        return outcome.failure(QStringLiteral("写入账套登记失败"), undone(err));
    }
    reached(RegistrationStep::Committed);
    return true;
}
