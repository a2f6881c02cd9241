#include "grids/ticked_deletion.h"

#include "process/dialogs.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTableWidget>

namespace ticked_deletion {

// The rows of a deletion report, at most ten of them.
static QString listed(const QStringList &lines)
{
    const int shown = 10;
    QString text = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        text += QStringLiteral("\n…… 共 %1 项").arg(lines.size());
    return text;
}

void delete_ticked(QWidget *parent, QTableWidget *t, int column,
                   const std::function<Deleted(int row, QString *why)> &remove)
{
    delete_ticked(parent, t->model(), column, remove);
}

void delete_ticked(QWidget *parent, QAbstractItemModel *model, int column,
                   const std::function<Deleted(int row, QString *why)> &remove)
{
    const QString title = QStringLiteral("操作提示");
    // Rows the window's last save may have written, whose outcome is not
    // known yet: settled first, so that rows it stored count as stored (and
    // are deleted as such) instead of leaving the grid alone.
    QString unsettled;
    if (!sql::settle_before_removing(parent, QStringLiteral("删除"), &unsettled)) {
        dlg::warning(parent, title, unsettled);
        return;
    }
    int ticked = 0;
    int removed = 0;
    QStringList kept;
    QStringList failed;
    for (int r = model->rowCount() - 1; r >= 0; --r) {
        if (model->index(r, column).data(Qt::CheckStateRole).toInt() != Qt::Checked)
            continue;
        ++ticked;
        QString why;
        switch (remove(r, &why)) {
        case Deleted::Removed:
            model->removeRow(r);
            ++removed;
            break;
        case Deleted::Kept:
            kept.prepend(why);  // the report lists the rows top to bottom
            break;
        case Deleted::Failed:
            failed.prepend(why);
            break;
        }
    }
    if (ticked == 0) {
        dlg::information(parent, title, QStringLiteral("请先选择一项！"));
        return;
    }
    if (kept.isEmpty() && failed.isEmpty()) {
        dlg::information(parent, title, QStringLiteral("删除成功！"));
        return;
    }
    QStringList parts;
    if (removed > 0)
        parts << QStringLiteral("已删除 %1 项。").arg(removed);
    if (!kept.isEmpty())
        parts << QStringLiteral("以下 %1 项不能删除，仍留在列表中：\n%2").arg(kept.size()).arg(listed(kept));
    if (!failed.isEmpty())
        parts << QStringLiteral("以下 %1 项删除失败，仍留在列表中：\n%2").arg(failed.size()).arg(listed(failed));
    dlg::warning(parent, title, parts.join(QLatin1Char('\n')));
}

} // namespace ticked_deletion
