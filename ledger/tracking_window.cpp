/*
 * Runs the tracking window's three reports on one shared query model. setUpTracking fills the
 * filter lists from the database, puts the row header, model and delegate on the grid, and shows
 * the summary. statement builds the report's own SQL from the Side, then appends the filter
 * conditions and the order. It collects the bound values in the same order as their ? marks. run
 * fills the model, applies the Shape's widths and headings, and passes the fetched cells to
 * showTotals. m_shown records the report last run, and exportRows writes whatever the model
 * currently holds.
 */
#include "ledger/tracking_window.h"

#include "csv/export.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "grids/text_delegate.h"
#include "ledger/ledger_rules.h"
#include "ledger/row_header.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>

namespace {

const char *const kProgressStyle =
    "QProgressBar::chunk{background-color:skyblue;border-radius:5px;width:8px;margin:0.5px}"
    "QProgressBar{text-align:center;background:white;border-radius:5px;color:transparent;}";

// "No date": a row without a receipt.
const char *const kNoDate = "'2001-01-01'";

// The reports' model: a NULL shows (and exports) as an empty cell. (The
// PostgreSQL driver hands a NULL number over as a null value of its type,
// which the grid and the export would write as 0.)
class ReportModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const QVariant v = QSqlQueryModel::data(index, role);
        // Only the display and edit roles are blanked; alignment and the other roles pass through
        // unchanged.
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && v.isNull())
            return QVariant();
        return v;
    }
};

} // namespace

// The model is parented to the window, so Qt deletes it together with the window.
TrackingWindow::TrackingWindow(const Side &side, QWidget *parent)
    : QMainWindow(parent), m_side(side), m_model(new ReportModel(this))
{
}

TrackingWindow::~TrackingWindow() = default;

QString TrackingWindow::totalsText() const
{
    // Returns empty text when the form has no totals label.
    return m_w.totals ? m_w.totals->text() : QString();
}

QPair<QDate, QDate> TrackingWindow::monthOf(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    // Adds one month to the first day, then steps back one day. For example, a date in month 2 of
    // a leap year gives the 1st and the 29th.
    return {first, first.addMonths(1).addDays(-1)};
}

const TrackingWindow::Shape &TrackingWindow::shape(Report report) const
{
    switch (report) {
    case Report::Details:
        return m_side.details;
    case Report::Month:
        return m_side.month;
    case Report::Summary:
        // Summary falls out of the switch, so a value outside the enum still gets the summary
        // shape.
        break;
    }
    return m_side.summary;
}

void TrackingWindow::setUpTracking()
{
    // Watches the list reads below, so a single warning covers all of them. On failure the window
    // still builds, with empty or partial lists.
    const sql::FailureWatch watch;
    // The parties, found by any part of their text.
    if (m_w.party) {
        const QStringList parties =
            grid::texts_of(QStringLiteral("select %1 from %2 order by %3")
                            .arg(idname::sql(m_side.codeColumn, m_side.nameColumn), m_side.partyTable,
                                 m_side.codeColumn));
        grid::fill_picker(m_w.party, parties, QString());
    }
    // The kinds, the party categories and the accountants in one statement:
    // each row says which list it belongs to.
    QComboBox *const lists[] = {m_w.kind, m_w.category, m_w.accountant};
    const QString sources[] = {QStringLiteral("name,id from inout_category"),
                               QStringLiteral("name,id from category_%1").arg(m_side.partyTable),
                               QStringLiteral("employee_name,id from employee")};
    QStringList parts;
    // Only the boxes the form has add a select. A side without an accountant box never reads the
    // employee table.
    for (int i = 0; i < 3; ++i)
        if (lists[i])
            parts << QStringLiteral("select %1 as list,%2").arg(i).arg(sources[i]);
    // The "all" items are added before the loaded names so they stay first. They are also exactly
    // the texts that chosen compares against.
    if (m_w.category)
        m_w.category->addItem(m_side.categoryAll);
    if (m_w.accountant)
        m_w.accountant->addItem(QStringLiteral("--全部--"));
    if (!parts.isEmpty()) {
        QStringList texts[3];
        // Ordering by 1,3 sorts by list, then by id within each list. qBound keeps an unexpected
        // list number inside the array.
        for (const sql::Row &r : sql::rows(parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 1,3")))
            texts[qBound(0, r.value(0).toInt(), 2)] << r.value(1).toString();
        for (int i = 0; i < 3; ++i)
            if (lists[i])
                lists[i]->addItems(texts[i]);
    }
    if (watch.failed())
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取筛选列表：%1").arg(watch.error()));
    if (m_w.date) {
        m_w.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        m_w.date->setCalendarPopup(true);
        m_w.date->setDate(clock_seam::today());
    }

    QTableView *view = m_w.view;
    // Installed before the model is set, so the new header is the one the model drives.
    RowHeader::install(view);
    view->setModel(m_model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setItemDelegate(new TextDelegate(view));
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setMinimumHeight(32);

    if (m_w.progress) {
        m_w.progress->hide();
        m_w.progress->setValue(0);
        m_w.progress->setStyleSheet(QLatin1String(kProgressStyle));
    }
    // The first summary uses today's date and whichever kind is first in the filled list, since
    // that is the box's current text.
    run(Report::Summary);
}

// ---- statements --------------------------------------------------------------

namespace {

using Side = TrackingWindow::Side;

// The parties, t4, and a party's id-name text, by which ledger rows and
// funds records name it.
QString parties(const Side &side)
{
    return side.partyTable + QStringLiteral(" t4");
}

QString party_code(const Side &side)
{
    return QStringLiteral("t4.") + side.codeColumn;
}

QString party_text(const Side &side)
{
    return idname::sql(QStringLiteral("t4.") + side.codeColumn, QStringLiteral("t4.") + side.nameColumn);
}

// What the funds record t3 bound to a ledger row t1 settles (0 when none).
QString settled_funds(const Side &side)
{
    return QStringLiteral("coalesce(t3.%1,0)").arg(side.fundsColumn);
}

// The invoice t2 and the funds record t3 a ledger row t1 is bound to.
QString bound_records()
{
    return QStringLiteral("left join invoice t2 on t1.invoice_id=t2.id "
                          "left join info t3 on t1.info_id=t3.id ");
}

// The summary's columns; the latest receipt's test binds the date (`values`).
QStringList summary_columns(const Side &side, const QString &date, QVariantList *values)
{
    const Backend &b = Backend::of();
    // A party with no open rows (t5.name null) counts as normal. Otherwise it is normal only while
    // the cycle exceeds the days unpaid. For example, cycle 30 with ts 30 gives 0, which is not
    // above 0, so the party is 逾期.
    QStringList cols{party_text(side), b.round2(QStringLiteral("coalesce(t5.hz,0)")),
                     QStringLiteral("t4.cycle"), QStringLiteral("coalesce(t5.ts,0)"),
                     QStringLiteral("case when t5.name is null then '正常' when t4.cycle-t5.ts>0 then '正常' "
                                    "else '逾期' end")};
    if (side.receipts) {
        // These columns hold the statement's first ?, so the date is bound here, ahead of the
        // values of the FROM clause.
        const QString latest = QStringLiteral("coalesce(t6.date,%1)").arg(QLatin1String(kNoDate));
        cols << QStringLiteral("coalesce(t5.mx,'')") << latest
             << QStringLiteral("case when %1>30 then '否' else '是' end").arg(b.dayDiff(latest, QStringLiteral("?")));
        *values << date;
    }
    cols << QStringLiteral("coalesce(t5.kind,'')") << QStringLiteral("coalesce(t4.accoutant,'')");
    if (side.receipts)
        cols << QStringLiteral("coalesce(t4.area,'')");
    return cols;
}

// t5: the open rows of the kind up to the date (amount less bound funds not
// 0), per party: binds the date, the kind and the date.
QString open_rows_per_party(const Side &side)
{
    const Backend &b = Backend::of();
    // The open amount is the row's money less what its bound funds record settles. Rows whose
    // rounded open amount is 0 are left out, and ts counts days from the earliest end date still
    // open.
    const QString open = QStringLiteral("coalesce(t1.money,0)-") + settled_funds(side);
    // The column order here fixes the bound order: the ts ? (date), then inout_category (kind),
    // then date_end (date).
    return QStringLiteral("(select t1.company as name,sum(%1) as hz,%2 as ts%3,"
                          "max(t1.inout_category) as kind from %4 t1 left join info t3 on t1.info_id=t3.id "
                          "where t1.inout_category=? and t1.date_end<=? and %5<>0 group by t1.company) t5")
        .arg(open, b.dayDiff(QStringLiteral("min(t1.date_end)"), QStringLiteral("?")),
             side.receipts ? QStringLiteral(",min(t1.date_begin)||'至'||max(t1.date_end) as mx") : QString(),
             side.ledgerTable, b.round2(open));
}

TrackingWindow::Statement summary_statement(const Side &side, const QString &date, const QString &kind)
{
    const QString name = party_text(side);
    TrackingWindow::Statement st;
    // summary_columns runs first because its ? comes before those of the t5 subquery.
    st.sql = QStringLiteral("select ") + summary_columns(side, date, &st.values).join(QLatin1Char(','))
             + QStringLiteral(" from %1 left join %2 on t5.name=%3 ").arg(parties(side), open_rows_per_party(side), name);
    // These match the t5 subquery's three ? marks in their textual order.
    st.values << date << kind << date;
    // t6: the party's latest receipt.
    if (side.receipts)
        st.sql += QStringLiteral("left join (select max(date) as date,company from info where income>0 "
                                 "group by company) t6 on t6.company=%1 ")
                      .arg(name);
    // The always-true condition lets every filter be appended with "and".
    st.sql += QStringLiteral("where 1=1");
    return st;
}

QStringList details_columns(const Side &side)
{
    const Backend &b = Backend::of();
    const QString funds = settled_funds(side);
    QStringList cols{QStringLiteral("t1.company"), QStringLiteral("t1.date_begin"), QStringLiteral("t1.date_end"),
                     b.round2(QStringLiteral("t1.money"))};
    if (side.receipts)
        cols << b.round2(QStringLiteral("t1.discount"));
    cols << b.round2(QStringLiteral("coalesce(t2.money,0)")) << b.round2(funds);
    if (side.receipts) {
        const QString receipt = QStringLiteral("coalesce(t3.date,%1)").arg(QLatin1String(kNoDate));
        const QString days = b.dayDiff(QStringLiteral("t1.date_end"), receipt);
        cols << receipt << QStringLiteral("case when %1>=0 then %1 else 0 end").arg(days)
             << QStringLiteral("case when %1=0 then '是' else '否' end").arg(b.round2(QStringLiteral("t1.money-") + funds))
             << QStringLiteral("t1.remarks");
    }
    cols << QStringLiteral("t1.inout_category") << QStringLiteral("t1.operator");
    return cols;
}

TrackingWindow::Statement details_statement(const Side &side, const QString &date, const QString &kind)
{
    TrackingWindow::Statement st;
    // The party found by its code first (an index lookup), then by the whole text.
    st.sql = QStringLiteral("select ") + details_columns(side).join(QLatin1Char(','))
             + QStringLiteral(" from %1 t1 %2left join %3 on %4=%5 and %6=t1.company "
                              "where t1.date_end<=? and t1.inout_category=?")
                   .arg(side.ledgerTable, bound_records(), parties(side), party_code(side),
                        Backend::of().leadingCode(QStringLiteral("t1.company")), party_text(side));
    st.values << date << kind;
    return st;
}

// One line per party with the sums of its rows ending in `month`.
TrackingWindow::Statement month_statement(const Side &side, const QPair<QDate, QDate> &month, const QString &kind)
{
    const Backend &b = Backend::of();
    const QString name = party_text(side);
    TrackingWindow::Statement st;
    // The party text fills both %8 (join key) and %9 (first column). Because the join runs from
    // the parties, a party with no rows ending in the month still shows, with empty dates and sums
    // of 0.
    st.sql = QStringLiteral("select %9,coalesce(t5.date_begin,''),coalesce(t5.date_end,''),%1,%2,%3,"
                            "coalesce(t5.kind,''),coalesce(t5.operator,'') from %7 left join "
                            "(select t1.company as company,min(t1.date_begin) as date_begin,"
                            "max(t1.date_end) as date_end,sum(t1.money) as money,sum(t2.money) as inv,"
                            "sum(t3.%4) as cas,max(t1.inout_category) as kind,max(t1.operator) as operator "
                            "from %5 t1 %6where t1.date_end between ? and ? and t1.inout_category=? "
                            "group by t1.company) t5 on t5.company=%8 where 1=1")
                 .arg(b.round2(QStringLiteral("coalesce(t5.money,0)")), b.round2(QStringLiteral("coalesce(t5.inv,0)")),
                      b.round2(QStringLiteral("coalesce(t5.cas,0)")), side.fundsColumn, side.ledgerTable,
                      bound_records(), parties(side), name, name);
    // These bind the between's first and last day, then the kind, in the order the ? marks appear.
    st.values << ledger::date_text(month.first) << ledger::date_text(month.second) << kind;
    return st;
}

// The order of a report's rows: by party code; the details' rows of no
// party first, as they sort without a code.
QString order_of(const Side &side, TrackingWindow::Report report)
{
    const QString code = party_code(side);
    if (report == TrackingWindow::Report::Details)
        return QStringLiteral(" order by case when %1 is null then 0 else 1 end,%1,t1.date_end,t1.id").arg(code);
    return QStringLiteral(" order by ") + code;
}

} // namespace

bool TrackingWindow::chosen(const QComboBox *box, const QString &all)
{
    // A form without the box counts as no choice made.
    return box && box->currentText() != all;
}

sql::Where TrackingWindow::filters(Report report) const
{
    const Backend &b = Backend::of();
    const QString funds = settled_funds(m_side);
    sql::Where w;
    if (m_w.cooperate) {
        const QString c = m_w.cooperate->currentText();
        // 全部, or any other text, adds no condition.
        w.addIf(c == QStringLiteral("合作"), QStringLiteral("t4.cooperate=1"));
        w.addIf(c == QStringLiteral("暂未合作"), QStringLiteral("t4.cooperate=0"));
    }
    if (report == Report::Summary && chosen(m_w.overdue, QStringLiteral("全部")))
        w.add(QStringLiteral("(case when t5.name is null then '正常' when t4.cycle-t5.ts>0 then '正常' else '逾期' end)=?"),
              {m_w.overdue->currentText()});
    if (m_w.positive && m_w.positive->currentText() == QStringLiteral("大于零")) {
        // The month report gets no positive condition. The details apply it to either the funds or
        // the money, depending on positiveOf.
        if (report == Report::Summary)
            w.add(QStringLiteral("coalesce(t5.hz,0)>0"));
        else if (report == Report::Details && m_w.positiveOf)
            w.add(m_w.positiveOf->currentText() == QStringLiteral("回款金额") ? funds + QStringLiteral(">0")
                                                                          : QStringLiteral("t1.money>0"));
    }
    if (chosen(m_w.area, QStringLiteral("全部")))
        w.add(QStringLiteral("t4.area=?"), {m_w.area->currentText()});
    if (m_w.party) {
        const QString party = m_w.party->currentText().trimmed();
        // Matches the whole trimmed id-name text exactly; an empty box means every party.
        w.addIf(!party.isEmpty(), party_text(m_side) + QStringLiteral("=?"), {party});
    }
    if (chosen(m_w.category, m_side.categoryAll))
        w.add(QStringLiteral("t4.category=?"), {m_w.category->currentText()});
    if (chosen(m_w.accountant, QStringLiteral("--全部--")))
        w.add(QStringLiteral("t4.accoutant=?"), {m_w.accountant->currentText()});
    if (report == Report::Details && chosen(m_w.settled, QStringLiteral("全部")))
        w.add(QStringLiteral("(case when %1=0 then '是' else '否' end)=?").arg(b.round2(QStringLiteral("t1.money-") + funds)),
              {m_w.settled->currentText()});
    return w;
}

TrackingWindow::Statement TrackingWindow::statement(Report report) const
{
    // Without a date box, the reports run as of today.
    const QDate day = m_w.date ? m_w.date->date() : clock_seam::today();
    const QString kind = m_w.kind ? m_w.kind->currentText() : QString();
    Statement st;
    switch (report) {
    case Report::Summary:
        st = summary_statement(m_side, ledger::date_text(day), kind);
        break;
    case Report::Details:
        st = details_statement(m_side, ledger::date_text(day), kind);
        break;
    case Report::Month:
        st = month_statement(m_side, monthOf(day), kind);
        break;
    }
    const sql::Where w = filters(report);
    // The filter conditions come after the report's own ? marks, so their values are appended
    // after the statement's values.
    st.sql += w.sql(QStringLiteral("and")) + order_of(m_side, report);
    st.values += w.values();
    return st;
}

// ---- running a report ----------------------------------------------------------

bool TrackingWindow::run(Report report)
{
    // Set before the query runs, so even a failed run changes which report counts as shown.
    m_shown = report;
    const Statement st = statement(report);
    QString error;
    QVector<QVariant> cells;
    // cells receives every fetched value, row after row. showTotals sums straight from them.
    const bool ok = sql::fill_model(m_model, st.sql, st.values, &error, sql::connection(), &cells);
    const Shape &s = shape(report);
    if (ok) {
        // Only the shape's listed columns get a width; later columns keep the view's default.
        for (int c = 0; c < s.widths.size(); ++c)
            m_w.view->setColumnWidth(c, s.widths.at(c));
        // The headings told to the view once, not once each (it measures them all again at every change).
        {
            const QSignalBlocker quiet(m_model);
            for (int c = 0; c < s.headings.size(); ++c)
                m_model->setHeaderData(c, Qt::Horizontal, s.headings.at(c));
        }
        // One signal for the whole heading range replaces the per-column signals blocked above.
        if (!s.headings.isEmpty())
            emit m_model->headerDataChanged(Qt::Horizontal, 0, s.headings.size() - 1);
    }
    // Runs on failure too, so the totals label is always rewritten from whatever cells holds.
    showTotals(report, cells, m_model->columnCount());
    // The rows laid out now rather than at the view's next timer, after the
    // grid's first paint: that would paint it all again.
    m_w.view->doItemsLayout();
    if (!ok)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
    return ok;
}

void TrackingWindow::showTotals(Report report, const QVector<QVariant> &cells, int width)
{
    // Summed from the rows as read (row after row, `width` values each), not
    // through the model: a cell at a time through it took milliseconds a
    // report of years.
    const Shape &s = shape(report);
    QString text = s.totals;
    // Each summed column fills the next %n in the text. For example, for the details (width 13)
    // column 3 is read at indices 3, 16, 29 and so on.
    for (int column : s.sums) {
        double total = 0;
        // A column outside the fetched width adds nothing, so its placeholder gets 0.
        if (column >= 0 && column < width)
            for (int at = column; at < cells.size(); at += width) {
                bool ok = false;
                const double v = cells.at(at).toDouble(&ok);
                if (ok)
                    total += v;  // a cell that is no number counts 0
            }
        text = text.arg(fixed2(total));
    }
    if (m_w.totals)
        m_w.totals->setText(text);
}

bool TrackingWindow::exportRows()
{
    // Writes the model as the last run left it, using the form's progress bar if it has one.
    return csv::export_model_csv(this, m_model, -1, m_w.progress);
}

void TrackingWindow::on_pushButton_clicked()
{
    summary();
}

void TrackingWindow::on_pushButton_2_clicked()
{
    exportRows();
}

void TrackingWindow::on_pushButton_3_clicked()
{
    details();
}

void TrackingWindow::on_pushButton_4_clicked()
{
    month();
}

// ---- customersqlquery ----------------------------------------------------------

QVariant customersqlquery::data(const QModelIndex &index, int role) const
{
    // Every cell reports centred alignment; all other roles go to the base model.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QSqlQueryModel::data(index, role);
}
