/*
 * Manages the accounts in table login. add_account and delete_account each change login and the
 * backend's rights table in one transaction, and the user_edit window calls them from a small list
 * form of names and ids. Both buttons first require that the logged-in name belongs to the login
 * row with id 1. Adding rejects an empty or existing name and then reads the list again; removing
 * goes row by row through ticked_deletion and keeps account 1.
 */
#include "admin/user_edit.h"

#include "process/process.h"
#include "process/dialogs.h"
#include "grids/ticked_deletion.h"
#include "grids/grid.h"
#include "grids/small_list_form.h"
#include "common/oplog.h"
#include "common/password.h"
#include "common/unsaved.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql/backend.h"

#include <QLineEdit>
#include <QTableWidget>

namespace {

const char *const kDefaultPassword = "947";

} // namespace

bool add_account(const QString &name, QString *error, sql::Save *save)
{
    // The default password is stored only as its hash. An empty hash means hashing failed, and
    // nothing is inserted.
    const QString hash = hash_password(QLatin1String(kDefaultPassword));
    if (hash.isEmpty()) {
        *error = QStringLiteral("密码加密失败");
        return false;
    }
    // The login row and the rights row with empty power are written together or not at all; &&
    // skips the second insert once the first fails.
    return sql::transact([&](QString *err) {
        return sql::exec(QStringLiteral("insert into login (name,password) values (?,?)"), {name, hash}, err)
            && sql::exec(QStringLiteral("insert into %1 (name,power) values (?,?)").arg(Backend::userTable()),
                         {name, QStringLiteral("")}, err);
    }, error, sql::connection(), save);
}

bool delete_account(int id, QString *error, sql::Save *save)
{
    // Row id 1 is refused before any statement runs, whoever the caller is.
    if (id == 1) {
        *error = QStringLiteral("管理员账号不能删除");
        return false;
    }
    // The name is read first because the login row that holds it is deleted inside the
    // transaction.
    const std::optional<QVariant> stored = sql::value(QStringLiteral("select name from login where id=?"), {id}, error);
    if (!stored)
        return false;
    const QString name = stored->toString();
    return sql::transact([&](QString *err) {
        return sql::exec(QStringLiteral("delete from login where id=?"), {id}, err)
            && sql::exec(QStringLiteral("delete from %1 where name=? and not exists (select 1 from login where name=?)")
                             .arg(Backend::userTable()),
                         {name, name}, err);
    }, error, sql::connection(), save);
}

user_edit::user_edit(QWidget *parent) : QMainWindow(parent)
{
    ui = small_list_form::build(this, QStringLiteral("user_edit"), {QStringLiteral(" 用  户")}, QStringLiteral("添加"),
                                QStringLiteral("注销"));
    // (A list or log row that fails keeps the window from opening: see open_entry.)
    QString error;
    load_list(&error);
    setWindowTitle(QStringLiteral("用户管理"));
    // Closed while its last save's outcome is not known, it asks as every
    // window that saves does.
    unsaved::guard_close(this);
    log_operation(QStringLiteral("用户管理"));
}

user_edit::~user_edit()
{
    delete ui;
}

bool user_edit::load_list(QString *error)
{
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select name,%1 from login order by id").arg(Backend::of().textCast("id")), {},
        sql::connection(), error);
    // The caller must pass an empty error: any text already in it reads as a failure here.
    if (!error->isEmpty())
        return false;
    small_list_form::set_columns(ui->tableWidget, {QStringLiteral("用户"), QStringLiteral("流水号")}, {200});
    small_list_form::fill(ui->tableWidget, rows);
    return true;
}

std::optional<bool> user_edit::is_administrator(QString *error) const
{
    const std::optional<QVariant> count =
        sql::value(QStringLiteral("select count(*) from login where id=1 and name=?"), {g_user_name.trimmed()}, error);
    if (!count)
        return std::nullopt;
    return count->toInt() > 0;
}

bool user_edit::require_administrator()
{
    QString error;
    const std::optional<bool> administrator = is_administrator(&error);
    if (!administrator) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("无法读取用户表：%1").arg(error));
        return false;
    }
    if (!*administrator) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("不是管理员，没有权限！"));
        return false;
    }
    return true;
}

void user_edit::on_pushButton_clicked()
{
    if (!require_administrator())
        return;
    const QString name = ui->edits.at(0)->text().trimmed();
    if (name.isEmpty()) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("内容不能为空！"));
        return;
    }
    QString error;
    // Duplicates are refused before the insert by counting exact name matches. A failed read stops
    // the add.
    const std::optional<QVariant> count = sql::value(QStringLiteral("select count(*) from login where name=?"), {name},
                                                     &error);
    if (!count) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("无法读取用户表：%1").arg(error));
        return;
    }
    if (count->toInt() > 0) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("用户名重复！"));
        return;
    }
    sql::Save save;
    save.owner = this;
    save.what = QStringLiteral("用户“%1”的添加").arg(name);
    // A failed add is reported, but the list is still read again, so it shows what the table now
    // holds.
    if (!add_account(name, &error, &save))
        dlg::critical(this, QStringLiteral("错误提示"), sql::save_failure_text(QStringLiteral("添加用户失败："), error));
    // Cleared because load_list treats any leftover text as its own failure. Without this, a
    // failed add would also be reported as a failed list read.
    error.clear();
    if (!load_list(&error))
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("用户列表读取失败：%1").arg(error));
}

void user_edit::on_pushButton_2_clicked()
{
    if (!require_administrator())
        return;
    QTableWidget *t = ui->tableWidget;
    ticked_deletion::delete_ticked(this, t, 0, [&](int row, QString *why) {
        // Columns 1 and 2 carry the name and the id text that load_list selected.
        const QString name = grid::text(t, row, 1);
        const int id = grid::text(t, row, 2).toInt();
        // The administrator row is reported as kept before delete_account, which would refuse it
        // anyway, so the reason names it as the administrator.
        if (id == 1) {
            *why = QStringLiteral("%1（管理员账号不能注销）").arg(name);
            return ticked_deletion::Deleted::Kept;
        }
        QString error;
        sql::Save save;
        save.owner = this;
        save.what = QStringLiteral("用户“%1”的注销").arg(name);
        // Each ticked row is deleted in its own transaction, so a failure marks only that row
        // Failed with its reason and does not undo rows already removed.
        if (!delete_account(id, &error, &save)) {
            *why = QStringLiteral("%1：%2").arg(name, error);
            return ticked_deletion::Deleted::Failed;
        }
        return ticked_deletion::Deleted::Removed;
    });
}
