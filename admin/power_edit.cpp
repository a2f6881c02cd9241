/*
 * Shows the rights of table power as a tick list and the users in a combo box headed by a
 * placeholder. Choosing a user ticks the rights stored in that user's row. 确定 stores the ticked
 * names, joined by ",", back into that row. The constructor reads both lists under one
 * FailureWatch and shows one warning if either read fails.
 */
#include "admin/power_edit.h"
#include "ui_power_edit.h"

#include "process/dialogs.h"
#include "grids/small_list_form.h"
#include "common/rights.h"
#include "sql/sql.h"
#include "sql/backend.h"

#include <QSqlQuery>

namespace {

// Compared by text with the combo's current text to tell that no user is chosen.
const char *const kNoUser = "--请选择--";

} // namespace

power_edit::power_edit(QWidget *parent) : QMainWindow(parent), ui(new Ui::power_edit)
{
    ui->setupUi(this);
    small_list_form::set_columns(ui->tableWidget, {QStringLiteral("权限")}, {200});
    // The watch is asked after both reads, so a failure of either shows in the single warning
    // below.
    const sql::FailureWatch watch;
    small_list_form::fill(ui->tableWidget, sql::rows(QStringLiteral("select name from power order by id")));
    ui->comboBox->addItem(QString::fromUtf8(kNoUser));
    for (const sql::Row &r : sql::rows(QStringLiteral("select name from %1 order by id").arg(Backend::userTable())))
        ui->comboBox->addItem(r.value(0).toString());
    if (watch.failed())
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取权限或用户失败：%1").arg(watch.error()));
    setWindowTitle(QStringLiteral("权限设置"));
    ui->comboBox->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView{selection-color:blue;}"));
}

power_edit::~power_edit()
{
    delete ui;
}

void power_edit::on_tableWidget_cellChanged(int, int)
{
}

void power_edit::on_comboBox_currentTextChanged(const QString &text)
{
    QString power, error;
    // For the placeholder, power stays empty, so every box is cleared.
    if (text != QString::fromUtf8(kNoUser)) {
        const std::optional<QVariant> stored =
            sql::value(QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()), {text}, &error);
        if (!stored) {
            // No rights shown as held that are not known: no user is chosen, nothing can be saved.
            dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取用户权限失败：%1").arg(error));
            // Index 0 is the placeholder; changing to it raises currentTextChanged again, and that
            // call clears the boxes.
            ui->comboBox->setCurrentIndex(0);
        } else {
            power = stored->toString();
        }
    }
    // "a,b" gives ["a","b"]; an empty string gives [""].
    const QStringList held = power.split(QLatin1Char(','), Qt::KeepEmptyParts);
    QTableWidget *t = ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        // Column 0 carries the check state; the right's name is read from column 1.
        QTableWidgetItem *box = t->item(r, 0);
        if (!box)
            continue;
        const QTableWidgetItem *name = t->item(r, 1);
        // The empty check matters: with no rights stored, held is [""], which would otherwise tick
        // a right with an empty name.
        box->setCheckState(name && !power.isEmpty() && held.contains(name->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

void power_edit::on_pushButton_clicked()
{
    // Rights are checked when saving, not when the window opens.
    if (!require_power(this, QStringLiteral("权限编辑")))
        return;
    const QString user = ui->comboBox->currentText();
    if (user == QString::fromUtf8(kNoUser)) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("先选择一位用户！"));
        return;
    }
    QStringList ticked;
    for (int r : small_list_form::ticked_rows(ui->tableWidget))
        ticked << ui->tableWidget->item(r, 1)->text();
    QString error;
    // (The same rights stored twice are stored once: it may be sent again.)
    const int changed = sql::exec_count(QStringLiteral("update %1 set power=? where name=?").arg(Backend::userTable()),
                                        {ticked.join(QLatin1Char(',')), user}, &error, sql::connection(),
                                        sql::Send::Again);
    // A negative count means the statement failed.
    if (changed < 0) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("保存权限失败：%1").arg(error));
        return;
    }
    // No row matched: the user was removed after the list was read.
    if (changed == 0) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("保存权限失败：用户[%1]已不存在！").arg(user));
        return;
    }
    dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("保存成功！"));
}
