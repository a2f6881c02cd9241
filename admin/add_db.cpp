#include "admin/add_db.h"

#include "sql/sql.h"
#include "settling/settling.h"
#include "ui_add_db.h"

#include "admin/registration.h"
#include "common/busy.h"
#include "common/unsaved.h"
#include "process/dialogs.h"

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
    // Closed while its last registration's outcome is not known, it asks as
    // every window that saves does.
    unsaved::guard_close(this);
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
    if (!is_complete(r)) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("内容不能为空！"));
        return;
    }
    QString error;
    // A registration before whose outcome was not known is settled first:
    // when it was this window's own and is found stored, the company these
    // fields still name is registered, as after any registration. (The
    // registration settles the registry's other saves itself.)
    const QStringList typed{r.fullName, r.shortName, r.contact, r.tel, r.userName, r.password};
    bool earlier = false;
    if (!sql::settle_before_saving(this, &error, &earlier, QSqlDatabase())) {
        dlg::critical(this, QStringLiteral("错误提示"), error);
        return;
    }
    if (earlier && typed == m_lastTyped) {
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("注册成功！"));
        emit registered(r.fullName);
        return;
    }
    m_lastTyped = typed;
    bool inputProblem = false;
    bool done = false;
    {
        BusyCursor busy;
        sql::Save save;
        save.owner = this;
        save.what = QStringLiteral("账套“%1”的注册").arg(r.fullName);
        done = register_company(r, &error, &inputProblem, &save);
    }
    if (!done) {
        if (inputProblem)
            dlg::warning(this, QStringLiteral("操作提示"), error);
        else
            dlg::critical(this, QStringLiteral("错误提示"),
                          sql::save_failure_text(QStringLiteral("注册失败："), error));
        return;
    }
    dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("注册成功！"));
    emit registered(r.fullName);
}
