#include "admin/add_db.h"
#include "ui_add_db.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/dialogs.h"
#include "common/password.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

bool write_system_ini(const QString &fullName)
{
    QFile file(QStringLiteral("system.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << fullName;
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

// The first account of the new company (id 1, the administrator) with every right.
bool create_administrator(const CompanyRegistration &r, QString *error)
{
    TemporaryConnection conn;
    QSqlDatabase &db = conn.db();
    if (!configure_and_open(db, r.shortName)) {
        *error = QStringLiteral("无法打开新账套数据库");
        return false;
    }
    const QString hash = hash_password(r.password);
    if (hash.isEmpty()) {
        *error = QStringLiteral("密码加密失败");
        return false;
    }
    QStringList rights;
    for (const sql::Row &row : sql::rows(QStringLiteral("select name from power order by id"), {}, db))
        rights << row.value(0).toString();
    return sql::transact([&](QString *err) {
        return sql::exec(QStringLiteral("insert into login (name,password) values (?,?)"), {r.userName, hash}, err, db)
            && sql::exec(QStringLiteral("insert into %1 (name,power) values (?,?)").arg(Backend::userTable()),
                         {r.userName, rights.join(QLatin1Char(','))}, err, db);
    }, error, db);
}

} // namespace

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

    remove_connection(QStringLiteral("conn2"));
    QSqlDatabase reg = add_configured_database(QStringLiteral("conn2"));
    if (!configure_and_open(reg, QStringLiteral("sqldb"))) {
        err = reg.lastError().text();
        return failure(QStringLiteral("无法连接账套登记库"));
    }
    const QVector<sql::Row> existing =
        sql::rows(QStringLiteral("select name,db_name from erpdb"), {}, reg, &err);
    if (!err.isEmpty())
        return failure(QStringLiteral("无法读取账套登记库"));
    for (const sql::Row &row : existing) {
        if (row.value(0).toString() == r.fullName
            || row.value(1).toString().compare(r.shortName, Qt::CaseInsensitive) == 0)
            return input(QStringLiteral("公司名称或简称重复！"));
    }
    if (databases::database_exists(r.shortName))
        return input(QStringLiteral("公司名称或简称重复！"));

    // Undoes what was made so far; says so when the undoing fails too.
    auto undo = [&](bool registryRow) {
        QString cleanup;
        if (registryRow && !sql::exec(QStringLiteral("delete from erpdb where db_name=?"), {r.shortName}, &cleanup, reg))
            err += QStringLiteral("；账套登记未能撤销：") + cleanup;
        cleanup.clear();
        if (!databases::drop_database(r.shortName, &cleanup))
            err += QStringLiteral("；新建的数据库未能删除：") + cleanup;
    };

    // 1. the database and its tables
    if (!databases::create_company_database(r.shortName, &err))
        return failure(QStringLiteral("创建账套数据库失败"));
    // 2. the registry row
    if (!sql::exec(QStringLiteral("insert into erpdb (name,db_name,user_name,tel) values (?,?,?,?)"),
                   {r.fullName, r.shortName, r.contact, r.tel}, &err, reg)) {
        undo(false);
        return failure(QStringLiteral("写入账套登记失败"));
    }
    // 3. the administrator account
    if (!create_administrator(r, &err)) {
        undo(true);
        return failure(QStringLiteral("创建管理员账号失败"));
    }
    // 4. the company to preselect at the next login
    if (!write_system_ini(r.fullName)) {
        err.clear();
        undo(true);
        if (err.startsWith(QStringLiteral("；")))
            err.remove(0, 1);
        return failure(QStringLiteral("无法写入 system.ini"));
    }
    return true;
}

add_db::add_db(QWidget *parent) : QMainWindow(parent), ui(new Ui::add_db)
{
    ui->setupUi(this);
    ui->lineEdit->setPlaceholderText(QStringLiteral("中文公司名全称"));
    ui->lineEdit_2->setPlaceholderText(QStringLiteral("拼音或英文字符"));
    ui->lineEdit_3->setPlaceholderText(QStringLiteral("软件使用对接人"));
    ui->lineEdit_4->setPlaceholderText(QStringLiteral("手机或固定电话"));
    ui->lineEdit_5->setPlaceholderText(QStringLiteral("设置登录用户名"));
    ui->lineEdit_6->setPlaceholderText(QStringLiteral("建议密码长度6位以上"));
    ui->lineEdit_6->setEchoMode(QLineEdit::Password);
    setWindowTitle(QStringLiteral("注册账套"));
}

add_db::~add_db()
{
    delete ui;
}

void add_db::on_pushButton_clicked()
{
    CompanyRegistration r;
    r.fullName = ui->lineEdit->text().trimmed();
    r.shortName = ui->lineEdit_2->text().trimmed();
    r.contact = ui->lineEdit_3->text().trimmed();
    r.tel = ui->lineEdit_4->text().trimmed();
    r.userName = ui->lineEdit_5->text().trimmed();
    r.password = ui->lineEdit_6->text().trimmed();
    if (r.fullName.isEmpty() || r.shortName.isEmpty() || r.contact.isEmpty() || r.tel.isEmpty()
        || r.userName.isEmpty() || r.password.isEmpty()) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("内容不能为空！"));
        return;
    }
    QString error;
    bool inputProblem = false;
    if (!register_company(r, &error, &inputProblem)) {
        if (inputProblem)
            dlg::warning(this, QStringLiteral("操作提示"), error);
        else
            dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("注册失败：%1").arg(error));
        return;
    }
    dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("注册成功！"));
    emit registered(r.fullName);
}
