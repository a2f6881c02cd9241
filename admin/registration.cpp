#include "admin/registration.h"

#include "common/password.h"
#include "core/backend.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"
#include "core/system_ini.h"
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
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    QString path;
    bool existed = false;
    QByteArray bytes;
};

} // namespace

void set_registration_hook(const std::function<void(RegistrationStep)> &h)
{
    hook() = h;
}

bool register_company(const CompanyRegistration &r, QString *error, bool *inputProblem)
{
    QString err;
    auto input = [&](const QString &text) {
        if (inputProblem)
            *inputProblem = true;
        if (error)
            *error = text;
        return false;
    };
    auto failure = [&](const QString &step) {
        if (inputProblem)
            *inputProblem = false;
        if (error)
            *error = err.isEmpty() ? step : step + QStringLiteral("：") + err;
        return false;
    };
    if (!is_valid_db_name(r.shortName))
        return input(QStringLiteral("简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！"));
    const QString duplicate = QStringLiteral("公司名称或简称重复！");
    // The registry and the template keep their names.
    if (r.shortName.compare(QLatin1String("sqldb"), Qt::CaseInsensitive) == 0
        || r.shortName.compare(QLatin1String("kovra"), Qt::CaseInsensitive) == 0)
        return input(duplicate);
    // The slow part before the lock, so that other registrations wait less.
    const QString hash = hash_password(r.password);
    if (hash.isEmpty())
        return failure(QStringLiteral("密码加密失败"));

    remove_connection(QStringLiteral("conn2"));
    QSqlDatabase reg = add_configured_database(QStringLiteral("conn2"));
    if (!configure_and_open(reg, QStringLiteral("sqldb"))) {
        err = reg.lastError().text();
        return failure(QStringLiteral("无法连接账套登记库"));
    }

    // One registration at a time across workstations: the registry's write
    // transaction (and on PostgreSQL a lock taken in it) is held until the
    // company is complete; its row becomes visible with the commit, never before.
    sql::Transaction tx(reg);
    if (!tx.ok() || !Backend::of(reg).serializeKey(QStringLiteral("company registration"), &err, reg)) {
        if (err.isEmpty())
            err = tx.error();
        return failure(QStringLiteral("无法锁定账套登记库"));
    }
    const std::optional<QVariant> taken =
        sql::value(QStringLiteral("select count(*) from erpdb where name=? or lower(db_name)=lower(?)"),
                   {r.fullName, r.shortName}, &err, reg);
    if (!taken)
        return failure(QStringLiteral("无法读取账套登记库"));
    if (taken->toInt() > 0)
        return input(duplicate);
    reached(RegistrationStep::NamesChecked);

    bool foreign = false;
    if (!remove_leftover(r.shortName, &foreign, &err))
        return foreign ? input(duplicate) : failure(QStringLiteral("无法删除未完成注册留下的数据库"));

    // 1. the database with its administrator, in place only when complete
    const bool made = databases::create_company_database(r.shortName, [&](QSqlDatabase &db, QString *e) {
        reached(RegistrationStep::DatabaseMade);
        if (!create_administrator(db, r, hash, e))
            return false;
        reached(RegistrationStep::AdministratorMade);
        return true;
    }, &err);
    if (!made)
        return failure(QStringLiteral("创建账套数据库失败"));
    reached(RegistrationStep::DatabasePlaced);

    // Undoes the database this registration made, while the lock is held.
    auto undo = [&] {
        QString cleanup;
        if (!databases::drop_database(r.shortName, &cleanup))
            err += QStringLiteral("；新建的数据库未能删除：") + cleanup;
    };

    // 2. the registry row
    if (!sql::exec(QStringLiteral("insert into erpdb (name,db_name,user_name,tel) values (?,?,?,?)"),
                   {r.fullName, r.shortName, r.contact, r.tel}, &err, reg)) {
        undo();
        return failure(QStringLiteral("写入账套登记失败"));
    }
    reached(RegistrationStep::RowInserted);

    // 3. the company to preselect at the next login
    const SavedFile previousIni(QStringLiteral("system.ini"));
    if (!write_system_ini(r.fullName)) {
        err.clear();
        undo();
        if (err.startsWith(QStringLiteral("；")))
            err.remove(0, 1);
        previousIni.restore();
        return failure(QStringLiteral("无法写入 system.ini"));
    }
    reached(RegistrationStep::SystemIniWritten);

    // 4. visible to everyone
    if (!tx.commit(&err)) {
        previousIni.restore();
        // The lock went with the transaction: take it again before removing
        // the database, which by then may be another registration's.
        // Only a database that surely has no registry row goes.
        sql::Transaction again(reg);
        QString ignored;
        if (again.ok() && Backend::of(reg).serializeKey(QStringLiteral("company registration"), &ignored, reg)) {
            const std::optional<QVariant> registered = sql::value(
                QStringLiteral("select count(*) from erpdb where lower(db_name)=lower(?)"), {r.shortName}, &ignored, reg);
            if (registered && registered->toInt() == 0)
                remove_leftover(r.shortName, &foreign, &ignored);
        }
        return failure(QStringLiteral("写入账套登记失败"));
    }
    reached(RegistrationStep::Committed);
    return true;
}
