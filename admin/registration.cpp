#include "admin/registration.h"

#include "common/password.h"
#include "core/backend.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"
#include "core/system_ini.h"
#include "core/whole_file.h"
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

// Inside the registrations' lock, with no registry row for `shortName`: a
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

// Inside `tx`, the registry's write transaction: waits until no other
// registration runs (on SQLite the transaction alone serializes them).
bool lock_registrations(const sql::Transaction &tx, QSqlDatabase &reg, QString *error)
{
    if (tx.ok() && Backend::of(reg).serializeKey(QStringLiteral("company registration"), error, reg))
        return true;
    if (error->isEmpty())
        *error = tx.error();
    return false;
}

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

// Removes the database this registration made, while the lock is held; what
// stayed when it cannot (empty when it went). Also after 取消: a
// registration the clerk stopped leaves nothing behind.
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

// After the registry's commit failed: the lock went with the transaction, so
// it is taken again before the database goes, which by then may be another
// registration's. Only a database that surely has no registry row goes (also
// after 取消, as drop_made_database); what stayed when it cannot be told or
// removed (empty when it went, or is another registration's).
QString remove_unregistered(QSqlDatabase &reg, const QString &shortName)
{
    const sql::action::Unstoppable undoing;
    sql::Transaction again(reg);
    QString why;
    if (!lock_registrations(again, reg, &why))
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
    // One registration at a time across workstations: the registry's write
    // transaction (and on PostgreSQL a lock taken in it) is held until the
    // company is complete; its row becomes visible with the commit, never before.
    // (A registration before whose outcome was not known is settled first:
    // stored, its names are taken, and the same one is refused below.)
    sql::Transaction tx(reg, save);
    if (!lock_registrations(tx, reg, &err))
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

    // 2. the registry row
    if (!write_registry_row(reg, r, &err)) {
        const QString left = drop_made_database(r.shortName);
        if (!left.isEmpty())
            err += QStringLiteral("；") + left;
        return outcome.failure(QStringLiteral("写入账套登记失败"), err);
    }
    reached(RegistrationStep::RowInserted);

    // 3. the company to preselect at the next login
    const SavedFile previousIni(QStringLiteral("system.ini"));
    if (!write_system_ini(r.fullName, &err)) {
        const QString left = drop_made_database(r.shortName);
        previousIni.restore();
        return outcome.failure(left.isEmpty() ? err : err + QStringLiteral("；") + left);
    }
    reached(RegistrationStep::SystemIniWritten);

    // 4. visible to everyone
    if (!tx.commit(&err)) {
        previousIni.restore();
        // (Whether it was committed is not known yet: nothing is removed.)
        if (sql::last_error_kind() != sql::ErrorKind::Unsettled) {
            const QString left = remove_unregistered(reg, r.shortName);
            if (!left.isEmpty())
                err += QStringLiteral("；") + left;
        }
        return outcome.failure(QStringLiteral("写入账套登记失败"), err);
    }
    reached(RegistrationStep::Committed);
    return true;
}
