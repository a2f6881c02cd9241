#include "documents/writeoff_window.h"

#include "common/busy.h"
#include "common/unsaved.h"
#include "grids/grid.h"
#include "grids/list_model.h"
#include "grids/ticked_list.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "waits/waits.h"
#include "process/process.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPointer>
#include <QTableView>

namespace {

QString isoDate(const QDateEdit *e)
{
    return e->date().toString(Qt::ISODate);
}

} // namespace

WriteOffWindow::WriteOffWindow(const Spec &spec, QWidget *parent) : QMainWindow(parent), m_spec(spec)
{
    // Ticks are not kept as edits; closed while its last write-off's outcome
    // is not known, it asks as every window that saves does.
    unsaved::guard_close(this);
}

WriteOffWindow::~WriteOffWindow() = default;

void WriteOffWindow::setUpWindow(const Widgets &w)
{
    m_w = w;
    grid::fill_picker(m_w.party, grid::texts_of(m_spec.party.listQuery()), QString());

    // Code, name, document count and amount (with two decimals), each
    // party's and, under them, their total's: thousands of parties are one
    // reset of the list, not an item per cell.
    using grid_window::Cell;
    m_parties = new ListModel({Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly}, -1, this);
    m_parties->setShown(3, [](const QVariant &amount) { return fixed2(amount.toDouble()); });
    m_w.parties->setModel(m_parties);
    m_w.parties->setItemDelegate(new ListModelDelegate(m_w.parties));
    m_w.parties->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid::set_columns(m_w.parties, m_spec.partyHeaders, m_spec.partyWidths);
    m_documents = grid::show_ticked_list(m_w.documents, m_spec.documentHeaders, m_spec.documentWidths, this);
    // On a small screen the number, the date and who wrote it off give up
    // width, so the 选择 boxes stay in sight; the number never below its
    // text, so the clerk can tell which note he ticks.
    grid::keep_columns_in_view(m_w.documents, {{0, 110}, {1, 90}, {5, 50}}, {0});
    grid::set_work_dates({m_w.from, m_w.to});
    setWindowTitle(m_spec.title);
}

QString WriteOffWindow::value(const QString &alias) const
{
    return Backend::of().round2(m_spec.lineValue.arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.')));
}

QString WriteOffWindow::paidCondition(const QString &alias) const
{
    const QString status = m_w.paid->currentText().trimmed();
    if (status.isEmpty())
        return QString();
    return status == QStringLiteral("已收款")
        ? QStringLiteral("coalesce(%1.%2,'')<>''").arg(alias, m_spec.party.numberColumn)
        : QStringLiteral("coalesce(%1.%2,'')=''").arg(alias, m_spec.party.numberColumn);
}

QString WriteOffWindow::partyStatement(QVariantList *values) const
{
    // One grouping by party over the parties and the range's documents
    // (summed per document first): no party ever meets the documents row by
    // row, so thousands of parties and a year of notes stay quick on both
    // backends. A party counts the documents the paid filter keeps.
    const QString status = m_w.paid->currentText().trimmed();
    const QString partyText = m_w.party->currentText().trimmed();
    const QString &party = m_spec.party.idColumn, &no = m_spec.party.numberColumn;
    QString onlyParty, onlyPartyLines;
    QVariantList partyValue;
    if (!partyText.isEmpty()) {
        onlyParty = QStringLiteral(" where %1=?").arg(party);
        onlyPartyLines = QStringLiteral(" and %1=?").arg(party);
        partyValue << idname::code_of(partyText);
    }
    QString kept = QStringLiteral("1=1"), having;
    if (!status.isEmpty()) {
        const bool paid = status == QStringLiteral("已收款");
        kept = QStringLiteral("p.%1 is %2null").arg(no, paid ? QStringLiteral("not ") : QString());
        // 已收款: parties with a paid document; otherwise parties without
        // documents or with an unpaid one.
        having = paid ? QStringLiteral(" and sum(u.cnt)>0") : QStringLiteral(" and (sum(u.docs)=0 or sum(u.cnt)>0)");
    }
    *values = partyValue + QVariantList{isoDate(m_w.from), isoDate(m_w.to)} + partyValue;
    return QStringLiteral("select u.party,max(u.name),sum(u.cnt),sum(u.money) from ("
                          "select %1 as party,%2 as name,1 as listed,0 as cnt,0 as docs,null as money from %3%4 "
                          "union all "
                          "select n.party,null,0,case when %5 then 1 else 0 end,1,case when %5 then n.money end from "
                          "(select %6,max(%1) as party,sum(%7) as money from %8 where date between ? and ?%9 "
                          "group by %6) n left join (select distinct %6 from %10) p on n.%6=p.%6"
                          ") u group by u.party having max(u.listed)=1%11 order by 1")
        .arg(party, m_spec.party.nameColumn, m_spec.party.table, onlyParty, kept, no, value(QString()),
             m_spec.party.documentTable, onlyPartyLines)
        .arg(m_spec.party.paidTable, having);
}

void WriteOffWindow::queryParties()
{
    BusyCursor busy;
    grid::show_rows(m_w.documents, m_documents, TextRows());
    m_partyId = -1;
    QVariantList values;
    const QString statement = partyStatement(&values);
    QString error;
    if (!m_parties->fill(statement, values, &error)) {
        // No list and no total made of a failed read: blank, and said.
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return;
    }
    // The total of the amounts as shown.
    double total = 0;
    for (int r = 0; r < m_parties->rowCount(); ++r)
        total += shown2(m_parties->value(r, 3).toDouble());
    m_parties->appendRow({QString(), QString(), QStringLiteral("合计："), total});
    m_w.parties->doItemsLayout();
}

void WriteOffWindow::queryDocuments(int partyId)
{
    BusyCursor busy;
    m_partyId = partyId;
    const QString &no = m_spec.party.numberColumn;
    sql::Where where;
    where.add(QStringLiteral("t1.%1=?").arg(m_spec.party.idColumn), {partyId});
    where.add(QStringLiteral("t1.date between ? and ?"), {isoDate(m_w.from), isoDate(m_w.to)});
    const QString paid = paidCondition(QStringLiteral("t2"));
    where.addIf(!paid.isEmpty(), paid);
    const QString statement =
        QStringLiteral("select t1.%1,max(t1.date),count(t1.%1),sum(%2),"
                       "(case when max(t2.input) is null then %3 else 0 end),coalesce(max(t2.input),'') "
                       "from %4 t1 left join (select %1,max(date) as date,max(input) as input from %5 group by %1) t2 "
                       "on t1.%1=t2.%1%6 group by t1.%1 order by t1.%1")
            .arg(no, value(QStringLiteral("t1")),
                 Backend::of().dayDiff(QStringLiteral("max(t1.date)"), Backend::of().textCast(QStringLiteral("?"))),
                 m_spec.party.documentTable, m_spec.party.paidTable, where.sql());
    QString error;
    const QVector<sql::Row> rows =
        sql::rows(statement, QVariantList{clock_seam::today().toString(Qt::ISODate)} + where.values(),
                  sql::connection(), &error);
    if (!error.isEmpty()) {
        grid::show_rows(m_w.documents, m_documents, TextRows());
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return;
    }
    // Number, date, lines, amount (two decimals), days unpaid, by.
    const int columns = m_documents->checkColumn();
    TextRows shown(columns);
    shown.reserve(rows.size());
    for (const sql::Row &row : rows)
        for (int c = 0; c < columns; ++c)
            shown.add(c == 3 ? fixed2(row.value(c).toDouble()) : value_text(row.value(c)));
    // Under them a total row without totals, holding the 全选 box.
    grid::show_rows(m_w.documents, m_documents, std::move(shown), QStringList());
}

QStringList WriteOffWindow::tickedDocuments() const
{
    QStringList numbers;
    for (int r : m_documents->tickedRows())
        numbers << m_documents->text(r, 0);
    return numbers;
}

bool WriteOffWindow::writeOff(bool revoke)
{
    // A write-off before whose outcome was not known is settled before the
    // ticks are read: the notes it wrote off are then ticked no more.
    bool earlier = false;
    QString error;
    if (!sql::settle_before_saving(this, &error, &earlier)) {
        dlg::warning(this, QStringLiteral("操作提示"), error);
        return false;
    }
    const QStringList numbers = tickedDocuments();
    if (numbers.isEmpty() && earlier) {
        // The earlier one, settled now, had stored every note ticked: as after any.
        dlg::information(this, QStringLiteral("操作提示"),
                         revoke ? QStringLiteral("撤销成功！") : QStringLiteral("核销成功！"));
        return true;
    }
    if (numbers.isEmpty()) {
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("请先选择一项！"));
        return false;
    }
    BusyCursor busy;
    const PartySide &side = m_spec.party;
    sql::Save save;
    save.owner = this;
    // (A write-off sets a state: made again after it was revoked, it is a save
    // of its own, never taken for an earlier one.)
    save.what = QStringLiteral("%1单号%2（共%3张）")
                    .arg(revoke ? QStringLiteral("撤销核销") : QStringLiteral("核销"), numbers.join(QStringLiteral("、")))
                    .arg(numbers.size());
    // Once its outcome is known the list shows what is stored: stored, the
    // notes it wrote off (or back) are ticked no more; others ticked since stay.
    QPointer<WriteOffWindow> self(this);
    const QStringList done = numbers;
    save.settled = [self, done](bool stored) {
        if (!self || self->m_partyId < 0)
            return;
        QStringList ticked = self->tickedDocuments();
        if (stored)
            for (const QString &n : done)
                ticked.removeAll(n);
        self->queryDocuments(self->m_partyId);
        self->m_documents->tickWhere(0, ticked);
    };
    const bool ok = sql::transact([&](QString *err) {
        if (revoke) {
            QVariantList values;
            for (const QString &n : numbers)
                values << n;
            return sql::delete_rows_in(side.paidTable, side.numberColumn, values, m_spec.batch, err);
        }
        const QString today = clock_seam::today().toString(Qt::ISODate);
        QVector<sql::Row> rows;
        for (const QString &n : numbers)
            rows << sql::Row{n, today, g_user_name};
        return sql::insert_rows(side.paidTable, {side.numberColumn, QStringLiteral("date"), QStringLiteral("input")},
                                rows, m_spec.batch, err);
    }, &error, sql::connection(), &save);
    if (!ok) {
        dlg::warning(this, QStringLiteral("操作提示"),
                     sql::save_failure_text(revoke ? QStringLiteral("撤销失败：") : QStringLiteral("核销失败："), error));
        return false;
    }
    // Said before the list is read again: a list that cannot be read then
    // says so after it, and nothing is taken for not written off.
    dlg::information(this, QStringLiteral("操作提示"), revoke ? QStringLiteral("撤销成功！") : QStringLiteral("核销成功！"));
    const sql::action::FollowsStoredWrite stored;
    if (m_partyId >= 0)
        queryDocuments(m_partyId);
    return true;
}

bool WriteOffWindow::exportDocuments()
{
    return csv::export_csv(this, m_documents, m_spec.exportVariant);
}

void WriteOffWindow::on_pushButton_clicked() { writeOff(false); }
void WriteOffWindow::on_pushButton_2_clicked() { writeOff(true); }
void WriteOffWindow::on_pushButton_3_clicked() { queryParties(); }
void WriteOffWindow::on_pushButton_4_clicked() { exportDocuments(); }

void WriteOffWindow::on_tableWidget_2_clicked(const QModelIndex &index)
{
    if (index.isValid())
        queryDocuments(m_parties->text(index.row(), 0).toInt());
}
