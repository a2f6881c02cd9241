/*
 * Changes the logged-in user's password. The new password must be typed twice alike and not blank.
 * The account is looked up in table login by g_user_name, and the old password is checked against
 * its stored value with verify_password. Only then is the hash of the new one written to that
 * account's row.
 */
#include "admin/pwd_update.h"
#include "ui_pwd_update.h"

#include "process/process.h"
#include "process/dialogs.h"
#include "common/password.h"
#include "sql/sql.h"

pwd_update::pwd_update(QWidget *parent) : QMainWindow(parent), ui(new Ui::pwd_update)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("修改密码"));
    for (QLineEdit *e : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3})
        e->setEchoMode(QLineEdit::Password);
}

pwd_update::~pwd_update()
{
    delete ui;
}

void pwd_update::on_pushButton_clicked()
{
    const QString fresh = ui->lineEdit_2->text().trimmed();
    const QString repeated = ui->lineEdit_3->text().trimmed();
    if (fresh.isEmpty() || repeated.isEmpty()) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("不能有内容为空！"));
        return;
    }
    if (fresh != repeated) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("两次密码输入不一致！"));
        return;
    }
    // The account of the logged-in user; the old password is compared as typed.
    QString failed;
    // When several accounts share the name, the one with the lowest id is used; value(0) on no
    // rows gives an empty Row.
    const sql::Row account =
        sql::rows(QStringLiteral("select id,password from login where name=? order by id limit 1"), {g_user_name},
                  sql::connection(), &failed)
            .value(0);
    if (!failed.isEmpty()) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("修改密码失败：%1").arg(failed));
        return;
    }
    // With no account found, the message is the same as for a wrong old password.
    if (account.isEmpty() || !verify_password(account.value(1).toString(), ui->lineEdit->text())) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("旧密码错误！"));
        return;
    }
    const QString hash = hash_password(fresh);
    // Set beforehand so that an empty hash reports this text; a failing update overwrites it with
    // its own reason.
    QString error = QStringLiteral("密码加密失败");
    // (The new password stored twice is the new password: it may be sent again.)
    if (hash.isEmpty()
        || !sql::exec(QStringLiteral("update login set password=? where id=?"), {hash, account.value(0)}, &error,
                      sql::connection(), sql::Send::Again)) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("修改密码失败：%1").arg(error));
        return;
    }
    dlg::information(this, QStringLiteral("成功提示"), QStringLiteral("修改密码成功！"));
}

void pwd_update::on_pushButton_2_clicked()
{
    // Closes without saving anything.
    close();
}
