/*
 * Makes the urgent delivery-note window: a spec with two extras (已送1 in ispay, 已送2 in price_add),
 * a line amount that counts both, and checks that refuse a line with both extras non-zero, both at
 * edit time and at save time. Its 调整 box validates the ratio and the customer, then settles an
 * earlier save whose outcome is unknown. It asks again when the last adjustment was found stored,
 * and then lets adjust_extras run one update in a transaction. The Save callback records a stored
 * outcome in m_adjustStored and reloads the notes.
 */
#include "sales/sell_teshu.h"
#include "ui_sell_teshu.h"

#include "common/choice.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/unsaved.h"
#include "sql/backend.h"
#include "process/dialogs.h"
#include "waits/waits.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QPointer>

#include <utility>

namespace {

// Shared by the edit-time and save-time refusals.
const QString kBothExtras = QStringLiteral("已送1与已送2必须有一项为零！");

DocumentWindow::Spec teshuSpec()
{
    const ExtrasNoteWindow::Extra quantity{QStringLiteral("已送1"), 80, QStringLiteral("ispay"),
                                           QStringLiteral("已送1"), 80, QStringLiteral("coalesce(ispay,0)*price")};
    const ExtrasNoteWindow::Extra price{QStringLiteral("已送2"), 50, QStringLiteral("price_add"),
                                        QStringLiteral("已送2"), 50, QStringLiteral("coalesce(price_add,0)*quantity")};
    return ExtrasNoteWindow::extrasSpec(
        QStringLiteral("加急送货单查询/录入/打印"), {quantity, price},
        QStringLiteral("(quantity+coalesce(ispay,0))*price+coalesce(price_add,0)*quantity"));
}

} // namespace

// Builds one update whose new value is the old extra (empty as 0) plus ratio × base, rounded by
// the backend to kNumberDecimals, with the ratio bound as a decimal placeholder. For example,
// price 12.5 with ratio 0.1 on a line with price_add and ispay both empty gives price_add 1.25.
bool adjust_extras(Adjustment what, double ratio, int customer, const QDate &from, const QDate &to, int *lines,
                   QString *error, sql::Save *save)
{
    // The extra raised, the column it is the ratio of, and the extra that must be 0.
    const bool price = what == Adjustment::Price;
    const QString raised = price ? QStringLiteral("price_add") : QStringLiteral("ispay");
    const QString base = price ? QStringLiteral("price") : QStringLiteral("quantity");
    const QString other = price ? QStringLiteral("ispay") : QStringLiteral("price_add");
    // The last condition skips lines whose other extra is non-zero, so an adjustment never
    // produces a line with both extras set.
    const QString statement =
        QStringLiteral("update sell set %1=%2 "
                       "where customer_id=? and date between ? and ? and coalesce(%3,0)=0")
            .arg(raised,
                 Backend::of().roundTo(QStringLiteral("coalesce(%1,0)+%2*%3")
                                           .arg(raised, base, Backend::of().asDecimal(QStringLiteral("?"))),
                                       kNumberDecimals),
                 other);
    int changed = 0;
    // A negative count from exec_count is taken as failure and ends the transaction; otherwise
    // changed keeps the number of rows the update touched.
    const bool ok = sql::transact([&](QString *err) {
        changed = sql::exec_count(statement, {ratio, customer, from.toString(Qt::ISODate), to.toString(Qt::ISODate)},
                                  err);
        return changed >= 0;
    }, error, sql::connection(), save);
    // lines is optional, and on any failure it gets 0, even when a count was reached before the
    // transaction failed.
    if (lines)
        *lines = ok ? changed : 0;
    return ok;
}

sell_teshu::sell_teshu(QWidget *parent) : ExtrasNoteWindow(teshuSpec(), parent), ui(new Ui::sell_teshu)
{
    ui->setupUi(this);
    setUpVariant(formWidgets(ui), ui->comboBox_6);
    // The 调整 box: the customers without an empty item (the first is chosen),
    // the adjustment's dates, what it raises and by how much.
    grid::fill_picker(ui->comboBox_7, partyTexts(), QString());
    ui->comboBox_7->removeItem(0);
    ui->comboBox_7->setCurrentIndex(0);
    grid::set_work_dates({ui->dateEdit_4, ui->dateEdit_5});
    // The box is editable so any ratio can be typed, and NoInsert keeps typed values out of the
    // list.
    ui->comboBox_9->setEditable(true);
    ui->comboBox_9->setInsertPolicy(QComboBox::NoInsert);
}

sell_teshu::~sell_teshu()
{
    delete ui;
}

double sell_teshu::lineAmount(double quantity, double price, const QVector<double> &extras) const
{
    // For example, quantity 10, 已送1 2, price 3 and 已送2 0 give (10 + 2) × 3 = 36, while 已送1 0 and
    // 已送2 0.5 give 30 + 5 = 35.
    return (quantity + extras.value(0)) * price + extras.value(1) * quantity;
}

bool sell_teshu::bothExtras(int row) const
{
    int extras = 0;
    // Counts the columns of role Extra whose text reads as non-zero, over every such column the
    // spec lists.
    for (int c = 0; c < spec().lineColumns.size(); ++c)
        if (spec().lineColumns.at(c).role == LineRole::Extra && to_number(lineText(row, c)) != 0)
            ++extras;
    return extras >= 2;
}

bool sell_teshu::acceptLineEdit(int row)
{
    // Only a refused edit shows the warning, and false keeps the edit refused.
    if (!bothExtras(row))
        return true;
    dlg::warning(this, QStringLiteral("操作提示"), kBothExtras);
    return false;
}

bool sell_teshu::acceptLines()
{
    for (int r = 0; r < lineCount(); ++r) {
        if (bothExtras(r)) {
            // Only the first offending row is reported; the cursor moves to an Extra cell of that
            // row so the clerk sees where to fix it.
            ui->tableWidget->setCurrentIndex(ui->tableWidget->model()->index(r, lineColumn(LineRole::Extra)));
            dlg::warning(this, QStringLiteral("保存提示"),
                         QStringLiteral("第%1行（%2）：%3本单未保存。").arg(r + 1).arg(lineLabel(r), kBothExtras));
            return false;
        }
    }
    return true;
}

bool sell_teshu::adjust(bool undo)
{
    double ratio = 0;
    QString why;
    // The ratio is checked first, and why carries read_number's reason into the warning.
    if (!read_number(ui->comboBox_9->currentText(), &ratio, &why)) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("调整幅度必须是数字（%1）！").arg(why));
        return false;
    }
    if (!choice::require_listed(this, ui->comboBox_7, QStringLiteral("输入提示")))
        return false;
    // An adjustment before whose outcome was not known is settled first; found
    // stored, pressing again adds it once more only when the clerk says so
    // (an adjustment adds to the extras: it is never taken for another).
    QString error;
    // A failure to settle an earlier save stops the adjustment before anything is written.
    if (!sql::settle_before_saving(nullptr, &error)) {
        dlg::warning(this, QStringLiteral("错误提示"), error);
        return false;
    }
    if (!m_adjustStored.isEmpty()) {
        // std::exchange clears the mark at once, so the question is asked only once for a
        // found-stored adjustment, whatever the answer.
        const QString earlier = std::exchange(m_adjustStored, QString());
        if (dlg::question(this, QStringLiteral("操作提示"),
                          QStringLiteral("上次的%1已确认写入。是否再%2一次？")
                              .arg(earlier, undo ? QStringLiteral("撤销调整") : QStringLiteral("调整")),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return false;
    }
    // The notes are reloaded after the adjustment, so unsaved edits in the grid must be given up
    // first.
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); }))
        return false;
    // Any text other than 价格 means Quantity.
    const Adjustment what =
        ui->comboBox_8->currentText() == QStringLiteral("价格") ? Adjustment::Price : Adjustment::Quantity;
    int lines = 0;
    const int customer = idname::code_of(ui->comboBox_7->currentText());
    sql::Save save;
    save.owner = this;
    // These words are what m_adjustStored keeps and what the question above repeats.
    save.what = QStringLiteral("加急送货明细的%1（客户%2，%3至%4）")
                    .arg(undo ? QStringLiteral("撤销调整") : QStringLiteral("调整"), ui->comboBox_7->currentText(),
                         ui->dateEdit_4->date().toString(Qt::ISODate), ui->dateEdit_5->date().toString(Qt::ISODate));
    // The settled callback may run after the window is gone; the QPointer then reads null and the
    // callback does nothing.
    QPointer<sell_teshu> self(this);
    // what is captured by value so the words stay with the callback.
    save.settled = [self, what = save.what](bool stored) {
        if (!self)
            return;
        if (stored)
            self->m_adjustStored = what;
        self->reloadNotes();
    };
    // Undo passes the negated ratio, so it subtracts ratio × base under the same conditions as the
    // adjustment.
    if (!adjust_extras(what, undo ? -ratio : ratio, customer, ui->dateEdit_4->date(), ui->dateEdit_5->date(), &lines,
                       &error, &save)) {
        dlg::warning(this, QStringLiteral("错误提示"),
                     sql::save_failure_text(
                         QStringLiteral("%1失败，送货明细未作任何改动：").arg(undo ? QStringLiteral("撤销") : QStringLiteral("调整")),
                         error));
        return false;
    }
    // Said before the notes are read again: a list that cannot be read then
    // says so after it, and nothing is taken for not adjusted.
    if (lines == 0) {
        // Zero changed lines count as false for the caller, yet the notes are still read again.
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("没有符合条件的送货明细，未作任何改动！"));
        reloadNotes();
        return false;
    }
    dlg::information(this, QStringLiteral("操作提示"), undo ? QStringLiteral("撤销成功！") : QStringLiteral("更新成功！"));
    // The guard stays in scope across the reload that follows.
    const sql::action::FollowsStoredWrite stored;
    reloadNotes();
    return true;
}

void sell_teshu::on_pushButton_9_clicked()
{
    // 确定 adds the ratio; adjust shows its own messages.
    adjust(false);
}

void sell_teshu::on_pushButton_10_clicked()
{
    // 撤销 takes the same ratio back.
    adjust(true);
}
