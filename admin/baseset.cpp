#include "admin/baseset.h"
#include "ui_baseset.h"

#include "common/settings.h"
#include "process/dialogs.h"
#include "grids/grid.h"
#include "common/numbers.h"
#include "common/unsaved.h"
#include "sql/sql.h"
#include "settling/settling.h"


baseset::baseset(QWidget *parent) : QMainWindow(parent), ui(new Ui::baseset)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("其他设置"));
    ui->comboBox->setEditable(true);
    ui->comboBox_2->setEditable(true);
    // Closed while its last save's outcome is not known, it asks as every
    // window that saves does.
    unsaved::guard_close(this);
    // (Settings that cannot be read keep the window from opening: see open_entry.)
    QString error;
    load(&error);
}

baseset::~baseset()
{
    delete ui;
}

bool baseset::load(QString *error)
{
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select day_add,price_add,coalesce(order_set,'客户编号'),coalesce(fast_set,'否') from set_other"),
        {}, sql::connection(), error);
    if (!error->isEmpty())
        return false;
    if (rows.isEmpty())
        return true;
    const sql::Row &r = rows.first();
    ui->comboBox->setCurrentText(value_text(r.value(0)));
    ui->comboBox_2->setCurrentText(r.value(1).isNull() ? QString() : exact_number(r.value(1).toDouble()));
    ui->comboBox_3->setCurrentText(r.value(2).toString());
    ui->comboBox_4->setCurrentText(r.value(3).toString());
    return true;
}

void baseset::on_pushButton_clicked()
{
    // A day offset that is not a whole number counts as 0; a markup ratio
    // must be a number, with as many decimals as typed.
    const int dayAdd = ui->comboBox->currentText().trimmed().toInt();
    const QString markup = ui->comboBox_2->currentText();
    double priceAdd = 0;
    QString why;
    if (!read_number(markup, &priceAdd, &why, kAnyDecimals)) {
        // The text is no number, or one beyond the range of every number field.
        if (markup.trimmed().isEmpty())
            why = QStringLiteral("不是数字");
        dlg::warning(this, QStringLiteral("输入提示"),
                     QStringLiteral("价格上浮比率“%1”%2，未保存！").arg(markup.trimmed(), why));
        return;
    }
    QString error;
    const QVariantList values{dayAdd, priceAdd, ui->comboBox_3->currentText(), ui->comboBox_4->currentText()};
    // The settings row is read and written in one transaction, so a save
    // whose commit answer was lost is settled before the next one (and this
    // one is stored as any save: it sets the values in force).
    sql::Save save;
    save.owner = this;
    save.what = QStringLiteral("系统设置");
    const bool saved = sql::transact([&](QString *err) {
        const std::optional<QVariant> count = sql::value(QStringLiteral("select count(0) from set_other"), {}, err);
        return count
            && sql::exec(count->toInt() > 0
                             ? QStringLiteral("update set_other set day_add=?,price_add=?,order_set=?,fast_set=?")
                             : QStringLiteral("insert into set_other (day_add,price_add,order_set,fast_set) "
                                              "values (?,?,?,?)"),
                         values, err);
    }, &error, sql::connection(), &save);
    if (!saved) {
        dlg::critical(this, QStringLiteral("错误提示"), sql::save_failure_text(QStringLiteral("保存设置失败："), error));
        return;
    }
    // Saved; the values in force are read back from what was stored.
    error.clear();
    if (!load_settings(&error) || !load(&error)) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("设置已保存，但未能重新读取：%1").arg(error));
        return;
    }
    dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("保存成功！"));
}
