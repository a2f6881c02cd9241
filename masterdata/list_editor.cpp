#include "masterdata/list_editor.h"

#include "process/dialogs.h"
#include "grids/grid.h"
#include "grids/small_list_form.h"
#include "common/rights.h"
#include "common/unsaved.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QLineEdit>
#include <QTableWidget>

ListEditor::ListEditor(const ListEditorConfig &config, QWidget *parent)
    : QMainWindow(parent), m_config(config)
{
    ui = small_list_form::build(this, config.objectName, config.labels, config.addText, config.deleteText);
    setWindowTitle(config.title);
    // Nothing is kept unsaved here; closed while its last save's outcome is
    // not known, it asks as every window that saves does.
    unsaved::guard_close(this);
    loadList();
}

ListEditor::~ListEditor()
{
    delete ui;
}

bool ListEditor::loadList()
{
    small_list_form::set_columns(ui->tableWidget, m_config.headers, m_config.widths);
    QString error;
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select %1 from %2 order by id").arg(m_config.columns.join(QLatin1Char(',')), m_config.table), {},
        sql::connection(), &error);
    if (!error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取%1失败：%2").arg(m_config.title, error));
        return false;
    }
    small_list_form::fill(ui->tableWidget, rows);
    return true;
}

void ListEditor::on_pushButton_clicked()
{
    if (!require_power(this, m_config.right))
        return;
    QVariantList values;
    QStringList tests;
    for (int i = 0; i < m_config.columns.size(); ++i) {
        const QString value = ui->edits.at(i)->text().trimmed();
        if (value.isEmpty()) {
            dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("内容不能为空！"));
            return;
        }
        values << value;
        tests << m_config.columns.at(i) + QStringLiteral("=?");
    }
    // An 添加 before whose outcome was not known is settled first: when it was
    // this window's own and is found stored, the entry it stored is there
    // (and this one, the same still typed, is done as after any 添加).
    sql::Save save;
    save.owner = this;
    save.what = QStringLiteral("%1“%2”").arg(m_config.title, values.value(0).toString());
    save.settled = [this](bool) { loadList(); };
    QString error;
    bool earlier = false;
    if (!sql::settle_before_saving(this, &error, &earlier)) {
        dlg::critical(this, QStringLiteral("错误提示"), error);
        return;
    }
    const std::optional<QVariant> count = sql::value(
        QStringLiteral("select count(*) from %1 where %2").arg(m_config.table, tests.join(QStringLiteral(" or "))),
        values, &error);
    if (!count) {
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("无法读取%1！\n%2").arg(m_config.title, error));
        return;
    }
    if (count->toInt() >= 1 && earlier && values == m_lastAdded) {
        loadList();
        return;
    }
    if (count->toInt() >= 1) {
        dlg::warning(this, QStringLiteral("输入提示"), m_config.duplicateText);
        return;
    }
    m_lastAdded = values;
    // In a transaction of its own: a commit whose answer was lost is settled
    // before the next 添加 stores anything.
    if (!sql::transact([&](QString *err) {
            return sql::exec(QStringLiteral("insert into %1 (%2) values %3")
                                 .arg(m_config.table, m_config.columns.join(QLatin1Char(',')),
                                      sql::placeholders(values.size())),
                             values, err);
        }, &error, sql::connection(), &save)) {
        // Nothing new to list (or not known yet): the reason stays the last word.
        dlg::critical(this, QStringLiteral("错误提示"), sql::save_failure_text(QStringLiteral("添加失败："), error));
        return;
    }
    loadList();
}

void ListEditor::on_pushButton_2_clicked()
{
    if (!require_power(this, m_config.right))
        return;
    QTableWidget *t = ui->tableWidget;
    // A save before whose outcome was not known is settled before the ticks
    // are read (the list then shows what is stored).
    QString error;
    if (!sql::settle_before_removing(this, QStringLiteral("删除"), &error)) {
        dlg::critical(this, QStringLiteral("错误提示"), error);
        return;
    }
    const QList<int> ticked = small_list_form::ticked_rows(t);
    if (ticked.isEmpty()) {
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("没有任何选择！"));
        return;
    }
    const int keyColumn = m_config.keyColumn + 1;
    const QString inUse = QStringLiteral("select count(*) from %1 where %2=?").arg(m_config.inUseTable, m_config.inUseColumn);
    for (int r : ticked) {
        QString failed;
        const std::optional<QVariant> used = sql::value(inUse, {grid::text(t, r, keyColumn)}, &failed);
        if (!used) {
            dlg::critical(this, QStringLiteral("错误提示"),
                          QStringLiteral("无法读取%1！\n%2").arg(m_config.inUseTable, failed));
            return;
        }
        if (used->toInt() > 0) {
            dlg::warning(this, QStringLiteral("操作提示"),
                         m_config.inUseText.arg(grid::text(t, r, m_config.messageColumn + 1)));
            return;
        }
    }
    const QString statement =
        QStringLiteral("delete from %1 where %2=?").arg(m_config.table, m_config.columns.at(m_config.keyColumn));
    sql::Save save;
    save.owner = this;
    save.what = QStringLiteral("%1的删除（%2项）").arg(m_config.title).arg(ticked.size());
    save.settled = [this](bool) { loadList(); };
    const bool ok = sql::transact([&](QString *err) {
        for (int row : ticked)
            if (!sql::exec(statement, {grid::text(t, row, keyColumn)}, err))
                return false;
        return true;
    }, &error, sql::connection(), &save);
    if (!ok) {
        dlg::critical(this, QStringLiteral("错误提示"), sql::save_failure_text(QStringLiteral("删除失败："), error));
        return;
    }
    loadList();
}
