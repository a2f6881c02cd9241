// Times the ledger windows on the five-year company (15,000 receivable and
// 5,000 payable periods, 30,000 funds records, the invoices they are bound
// to): each path end to end, as the user meets it (from an idle window, up
// to the last event it caused: the window filled and painted, its first
// show included where a window opens), beside the bare
// statements behind it on the same data, with the ratio of the medians.
//
//   receivables and payables: opening a ledger, querying a year (and five
//   years), saving 100 edited rows, audit and revoke of a year's rows,
//   deleting a row, computing interest (a whole grid and one row whose funds
//   binding changed), opening a funds picker;
//   tracking, commission, printing and export: each report of receivable_info
//   and payment_info, the commission report of a salesman over a year,
//   printing about 1,000 ledger rows to a PDF file through the 打印 button's
//   path (beside the statement and the same pages written plainly into a
//   PDF file), exporting the five-year ledger (about 14,000 rows) to CSV
//   (beside the same texts, as listed, written plainly into a file).
//
//   bench_ledger            generate the company on SQLite, and on PostgreSQL
//                           when TOVAN_PG_* name a server (BENCH_LINES sets
//                           the delivery-note lines, default 1,000,000)
//   bench_ledger FOLDER     use the installation bench_generate made there
//   BENCH_ONLY=save,print   only those parts (open, query, save, audit, delete,
//                           interest, picker, tracking, commission, print,
//                           trips, memory)
//
// Each timing says whether the path meets the yardstick; the last line lists
// the paths that do not. `memory` opens each ledger window 100 times (or
// BENCH_OPENS) and prints the resident memory before and after.
#include "app/startup.h"
#include "bench/generator.h"
#include "csv/format.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "tests/support/sql_checks.h"
#include "ledger/commision.h"
#include "ledger/invoice.h"
#include "ledger/ledger_model.h"
#include "ledger/payment.h"
#include "ledger/payment_info.h"
#include "ledger/receivable.h"
#include "ledger/receivable_info.h"
#include "ui_commision.h"
#include "ui_payment.h"
#include "ui_receivable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTextCodec>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QDate kToday(2025, 12, 31);
const QString kGoods = QStringLiteral("货款");
const QString kCurrent = QStringLiteral("往来");

void say(const QString &text)
{
    std::fputs(qPrintable(text), stdout);
    std::fflush(stdout);
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Answers like SilentDialogs, and every save dialog (打印到PDF文件, 导出) with `file`.
// BENCH_MESSAGES=1 prints every message the windows show.
class FileAnswers : public benchdata::SilentDialogs {
public:
    QString file;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return file; }
    QMessageBox::StandardButton message(QWidget *parent, dlg::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (qEnvironmentVariableIsSet("BENCH_MESSAGES"))
            std::printf("      [%s] %s\n", qPrintable(title), qPrintable(text));
        const QMessageBox::StandardButton answer = SilentDialogs::message(parent, icon, title, text, buttons, defaultButton);
        // 删除当前行: yes (every other question as the silent answers give it).
        return title == QStringLiteral("删除当前行") ? QMessageBox::Yes : answer;
    }
};

int bareLedger(const LedgerWindow *w)
{
    return benchdata::bare_rows(benchdata::ledger_statement(w), w->model()->where().values());
}

// The statements a ledger runs when it opens: its party list, its kind, its rows.
QString customerList()
{
    return QStringLiteral("select %1 from customer order by customer_id")
        .arg(idname::sql(QStringLiteral("customer_id"), QStringLiteral("customer_name")));
}

QString partyList()
{
    return QStringLiteral("select %1 as ps from supplier union all select %2 as ps from customer "
                          "where coalesce(category,'')<>? order by ps")
        .arg(idname::sql(QStringLiteral("supplier_id"), QStringLiteral("supplier_name")),
             idname::sql(QStringLiteral("customer_id"), QStringLiteral("customer_name")));
}

void bareOpening(const QString &table, bool customers)
{
    if (customers)
        benchdata::bare_rows(customerList(), {});
    else
        benchdata::bare_rows(partyList(), {QStringLiteral("配送客户")});
    benchdata::bare_rows(QStringLiteral("select name from inout_category order by id limit 1 offset ?"), {0});
    const QString columns = table == QLatin1String("receivable")
                                ? QStringLiteral("date_begin,date_end,company,money,discount,invoice_id,info_id,interest,"
                                                 "remarks,date_commision,inout_category,operator,auditor,id,ver")
                                : QStringLiteral("date_begin,date_end,company,money,invoice_id,info_id,interest,remarks,"
                                                 "inout_category,operator,auditor,id,ver");
    benchdata::bare_rows(QStringLiteral("select %1 from %2 where date_end between ? and ? and inout_category=? "
                                        "order by date_begin,id")
                             .arg(columns, table),
                         {day(kToday), day(kToday), kGoods});
}

template <class W>
void setQueryRange(W *w, const QDate &from, const QDate &to)
{
    w->form()->dateEdit_2->setDate(from);
    w->form()->dateEdit_3->setDate(to);
}

template <class W>
void setQueryCompany(W *w, const QString &company)
{
    w->form()->comboBox->setCurrentText(QStringLiteral("公司"));
    w->form()->comboBox_5->setEditText(company);
}

QString rowsNote(int rows)
{
    return QStringLiteral("%1 rows").arg(rows);
}

// ---- receivables and payables ----------------------------------------------------

void benchOpening()
{
    say(QStringLiteral("\n opening a ledger (the rows ending today), first show included\n"));
    std::unique_ptr<receivable> r;
    benchdata::compare(QStringLiteral("receivable 货款: open"), 9,
                       [&] {
                           r.reset(new receivable(nullptr, kGoods));
                           r->show();
                           QApplication::processEvents();
                       },
                       [] { bareOpening(QStringLiteral("receivable"), true); }, [&] { r.reset(); });
    say(QStringLiteral("      (%1 rows listed)\n").arg(r->model()->rowCount()));
    r.reset();
    std::unique_ptr<payment> p;
    benchdata::compare(QStringLiteral("payment 货款: open"), 9,
                       [&] {
                           p.reset(new payment(nullptr, kGoods));
                           p->show();
                           QApplication::processEvents();
                       },
                       [] { bareOpening(QStringLiteral("payment"), false); }, [&] { p.reset(); });
    say(QStringLiteral("      (%1 rows listed)\n").arg(p->model()->rowCount()));
}

template <class W>
void benchQuery(W *w, const QString &name, const QDate &from, const QDate &to, int repeats)
{
    setQueryRange(w, from, to);
    w->query();
    const int rows = w->model()->rowCount();
    benchdata::compare(QStringLiteral("%1: 查询 %2 to %3, %4").arg(name, day(from), day(to), rowsNote(rows)), repeats,
                       [&] { benchdata::click(w->form()->pushButton_7); },
                       [&] { bareLedger(w); });
}

void benchQueries()
{
    say(QStringLiteral("\n querying (grid filled, totals, painted)\n"));
    receivable r(nullptr, kGoods);
    r.resize(1400, 800);
    r.show();
    QApplication::processEvents();
    benchQuery(&r, QStringLiteral("receivable 货款"), QDate(2025, 1, 1), kToday, 7);
    benchQuery(&r, QStringLiteral("receivable 货款"), QDate(2021, 1, 1), kToday, 5);
    payment p(nullptr, kGoods);
    p.resize(1400, 800);
    p.show();
    QApplication::processEvents();
    benchQuery(&p, QStringLiteral("payment 货款"), QDate(2025, 1, 1), kToday, 7);
    benchQuery(&p, QStringLiteral("payment 货款"), QDate(2021, 1, 1), kToday, 5);
}

// The statements of a save of `rows` money edits: the binding checks, the
// version check and the multi-row update in one transaction, the reload.
void bareSave(LedgerWindow *w, const QVector<int> &rows, double delta, const sql::Where &reload)
{
    LedgerModel *m = w->model();
    const Backend &b = Backend::of();
    QVariantList ids, invoices, funds;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->text(r, 5).toInt() > 0)
            invoices << m->text(r, 5).toInt();
        if (m->text(r, 6).toInt() > 0)
            funds << m->text(r, 6).toInt();
    }
    // (none without bindings, as in the save)
    if (!invoices.isEmpty())
        benchdata::bare_rows(QStringLiteral("select id,invoice_id from receivable where invoice_id in %1")
                                 .arg(sql::placeholders(invoices.size())),
                             invoices);
    if (!funds.isEmpty())
        benchdata::bare_rows(QStringLiteral("select id,info_id from receivable where info_id in %1")
                                 .arg(sql::placeholders(funds.size())),
                             funds);
    for (int r : rows)
        ids << m->data(m->index(r, m->idColumn()), Qt::EditRole);
    sql::Transaction tx;
    const QVector<sql::Row> stored = sql::rows(
        QStringLiteral("select id,ver,money from receivable where id in %1").arg(sql::placeholders(ids.size())), ids);
    QStringList tuples;
    QVariantList values;
    const QString tuple = QStringLiteral("(%1,%2,%3)")
                              .arg(b.typedParam(ColumnKind::Int), b.typedParam(ColumnKind::Int),
                                   b.typedParam(ColumnKind::Money));
    for (const sql::Row &s : stored) {
        tuples << tuple;
        values << s.value(0) << s.value(1) << s.value(2).toDouble() + delta;
    }
    QString error;
    if (!sql::exec(QStringLiteral("update receivable set money=v.column3 from (values %1) as v "
                                  "where receivable.id=v.column1 and receivable.ver=v.column2")
                       .arg(tuples.join(QLatin1Char(','))),
                   values, &error)
        || !tx.commit(&error))
        say(QStringLiteral("bare save failed: %1\n").arg(error));
    benchdata::bare_rows(QStringLiteral("select date_begin,date_end,company,money,discount,invoice_id,info_id,interest,"
                                        "remarks,date_commision,inout_category,operator,auditor,id,ver from receivable")
                             + reload.sql() + QStringLiteral(" order by date_begin,id"),
                         reload.values());
}

void benchSave(FileAnswers *answers)
{
    say(QStringLiteral("\n saving 100 edited rows (row checks, one transaction, the saved period shown again)\n"));
    receivable w(nullptr, kGoods);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    // The periods of the last two months, not audited yet (November's bound to
    // their invoices and receipts, most of them); the entry form names
    // December, so the grid shows its monthly periods after the save.
    const QDate from(2025, 12, 1);
    setQueryRange(&w, QDate(2025, 11, 1), kToday);
    w.form()->dateEdit->setDate(from);
    w.form()->dateEdit_4->setDate(kToday);
    sql::Where reload;
    reload.add(QStringLiteral("inout_category=?"), {kGoods});
    reload.add(QStringLiteral("date_begin=?"), {day(from)});
    reload.add(QStringLiteral("date_end=?"), {day(kToday)});
    w.query();
    LedgerModel *m = w.model();
    if (m->rowCount() < 200) {
        say(QStringLiteral("  only %1 rows: no save measured\n").arg(m->rowCount()));
        return;
    }
    QVector<int> edited, bareRows;
    for (int r = 0; r < 100; ++r) {
        edited << r;
        bareRows << 100 + r;
    }
    double delta = 1;
    int saved = 0;
    benchdata::compare(QStringLiteral("receivable 货款: 保存 100 edited rows of %1").arg(m->rowCount()), 9,
                       [&] {
                           w.save();
                           benchdata::settle();
                           saved += answers->last == QStringLiteral("保存成功！");
                       },
                       [&] { bareSave(&w, bareRows, delta, reload); },
                       [&] {
                           answers->last.clear();
                           w.query();
                           delta = -delta;
                           for (int r : edited)
                               m->setCell(r, 3, to_number(m->text(r, 3)) + delta);
                       });
    say(QStringLiteral("      (%1 of 9 saves said 保存成功！; last message: %2)\n").arg(saved).arg(answers->last));
}

// 审核 and 反审 of every listed row (the rows get the auditor's name or lose
// it, then one save) over a year of the goods ledger. The bare statements
// do the same to the year before, so neither changes the other's rows.
void benchAudit()
{
    say(QStringLiteral("\n audit and revoke of the listed rows (one save each)\n"));
    const QString kind = kGoods;
    // Who was not audited, to leave it so.
    QVariantList open;
    for (const sql::Row &r : sql::rows(QStringLiteral("select id from receivable where inout_category=? and "
                                                      "date_end>=? and coalesce(auditor,'')=''"),
                                       {kind, QStringLiteral("2024-01-01")}))
        open << r.value(0);
    receivable w(nullptr, kind);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    setQueryRange(&w, QDate(2025, 1, 1), kToday);
    w.query();
    LedgerModel *m = w.model();
    QVariantList before;
    for (const sql::Row &r :
         sql::rows(QStringLiteral("select id from receivable where inout_category=? and date_end between ? and ?"),
                   {kind, QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")}))
        before << r.value(0);
    const Backend &b = Backend::of();
    // What the database must do: the rows' versions, multi-row updates of the
    // rows that change, in one transaction.
    const auto bareAudit = [&](const QString &auditor) {
        sql::Transaction tx;
        QVector<sql::Row> stored;
        for (int start = 0; start < before.size(); start += 500) {
            const QVariantList part = before.mid(start, 500);
            stored += sql::rows(QStringLiteral("select id,ver,auditor from receivable where id in %1")
                                    .arg(sql::placeholders(part.size())),
                                part);
        }
        const QString tuple = QStringLiteral("(%1,%2,%3)")
                                  .arg(b.typedParam(ColumnKind::Int), b.typedParam(ColumnKind::Int),
                                       b.typedParam(ColumnKind::Text));
        QVector<sql::Row> changing;
        for (const sql::Row &r : qAsConst(stored))
            if (r.value(2).toString().isEmpty() != auditor.isEmpty())
                changing << r;
        for (int start = 0; start < changing.size(); start += LedgerModel::kBatch) {
            QStringList tuples;
            QVariantList values;
            for (int k = start; k < qMin(changing.size(), start + LedgerModel::kBatch); ++k) {
                tuples << tuple;
                values << changing.at(k).value(0) << changing.at(k).value(1) << auditor;
            }
            sql::exec(QStringLiteral("update receivable set auditor=v.column3 from (values %1) as v "
                                     "where receivable.id=v.column1 and receivable.ver=v.column2")
                          .arg(tuples.join(QLatin1Char(','))),
                      values);
        }
        tx.commit();
    };
    const auto audited = [&] {
        int n = 0;
        for (int r = 0; r < m->rowCount(); ++r)
            n += w.audited(r);
        return n;
    };
    say(QStringLiteral("      (%1 rows listed, %2 of them audited)\n").arg(m->rowCount()).arg(audited()));
    benchdata::compare(QStringLiteral("receivable 货款, 2025: 审核 of %1 rows").arg(m->rowCount()), 5,
                       [&] {
                           w.audit();
                           benchdata::settle();
                       },
                       [&] { bareAudit(QStringLiteral("admin")); },
                       [&] {
                           w.unaudit();
                           bareAudit(QString());
                       });
    benchdata::compare(QStringLiteral("receivable 货款, 2025: 反审 of %1 rows").arg(m->rowCount()), 5,
                       [&] {
                           w.unaudit();
                           benchdata::settle();
                       },
                       [&] { bareAudit(QString()); },
                       [&] {
                           w.audit();
                           bareAudit(QStringLiteral("admin"));
                       });
    const int left = audited();
    // As it was.
    QString error;
    sql::exec(QStringLiteral("update receivable set auditor=? where inout_category=? and date_end>=?"),
              {QStringLiteral("admin"), kind, QStringLiteral("2024-01-01")}, &error);
    for (int start = 0; start < open.size(); start += 500) {
        const QVariantList part = open.mid(start, 500);
        sql::exec(QStringLiteral("update receivable set auditor=null where id in %1").arg(sql::placeholders(part.size())),
                  part, &error);
    }
    say(QStringLiteral("      (%1 audited after the last 反审%2)\n")
            .arg(left)
            .arg(error.isEmpty() ? QString() : QStringLiteral("; restoring failed: ") + error));
}

// 删除 of one row of a month's grid (confirmed), beside the statements behind
// it: the versioned delete in a transaction and the grid's rows read again.
void benchDelete()
{
    say(QStringLiteral("\n deleting a row (confirmed; the grid read again)\n"));
    receivable w(nullptr, kGoods);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    setQueryRange(&w, QDate(2025, 12, 1), kToday);
    w.query();
    LedgerModel *m = w.model();
    const auto addRow = [] {
        QString error;
        sql::exec(QStringLiteral("insert into receivable (date_begin,date_end,company,money,inout_category,operator) "
                                 "values (?,?,?,?,?,?)"),
                  {day(QDate(2025, 12, 30)), day(QDate(2025, 12, 30)), QStringLiteral("9999-删除测试"), 1.0, kGoods,
                   QStringLiteral("admin")},
                  &error);
        return sql::scalar(QStringLiteral("select max(id) from receivable")).toInt();
    };
    int bareId = 0;
    benchdata::compare(QStringLiteral("receivable 货款: 删除 a row of %1").arg(m->rowCount() + 1), 9,
                       [&] {
                           w.deleteCurrentRow();
                           benchdata::settle();
                       },
                       [&] {
                           {
                               sql::Transaction tx;
                               sql::exec(QStringLiteral("delete from receivable where (id=? and ver=?)"), {bareId, 0});
                               tx.commit();
                           }
                           bareLedger(&w);
                       },
                       [&] {
                           const int id = addRow();
                           bareId = addRow();
                           w.query();
                           w.form()->tableView->setCurrentIndex(m->index(m->rowOfId(id), 0));
                       });
    say(QStringLiteral("      (%1 rows left listed)\n").arg(m->rowCount()));
    sql::exec(QStringLiteral("delete from receivable where company=?"), {QStringLiteral("9999-删除测试")});
}

void benchInterest()
{
    say(QStringLiteral("\n computing interest (rows bound to a receipt, kinds other than 货款)\n"));
    receivable w(nullptr, kCurrent);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    setQueryRange(&w, QDate(2021, 1, 1), kToday);
    w.query();
    LedgerModel *m = w.model();
    const LedgerWindow::Columns &c = w.spec().col;
    QVector<int> all;
    QVariantList funds;
    for (int r = 0; r < m->rowCount(); ++r) {
        all << r;
        if (!w.audited(r) && m->text(r, c.infoId).toInt() > 0)
            funds << m->text(r, c.infoId).toInt();
    }
    const auto bareFunds = [&](const QVariantList &ids) {
        for (int start = 0; start < ids.size(); start += 500) {
            const QVariantList part = ids.mid(start, 500);
            benchdata::bare_rows(
                QStringLiteral("select id,date from info where id in %1").arg(sql::placeholders(part.size())), part);
        }
    };
    benchdata::compare(QStringLiteral("receivable 往来, five years: interest of %1 rows (%2 computed)")
                           .arg(m->rowCount())
                           .arg(funds.size()),
                       9,
                       [&] {
                           w.updateInterest(all);
                           benchdata::settle();
                       },
                       [&] { bareFunds(funds); }, [&] { w.revertChanges(); });
    // One row whose funds binding changes (the picker's choice): its interest follows.
    int row = -1;
    for (int r = 0; r < m->rowCount() && row < 0; ++r)
        if (!w.audited(r) && m->text(r, c.infoId).toInt() > 0)
            row = r;
    if (row < 0)
        return;
    const int bound = m->text(row, c.infoId).toInt();
    const int other = sql::scalar(QStringLiteral("select max(id) from info where company=?"), {m->text(row, c.company)})
                          .toInt();
    bool flip = false;
    benchdata::compare(QStringLiteral("receivable 往来: one row's funds binding changed, interest follows"), 15,
                       [&] {
                           m->setCell(row, c.infoId, flip ? bound : other);
                           benchdata::settle();
                       },
                       [&] { bareFunds({flip ? bound : other}); }, [&] { flip = !flip; });
    w.revertChanges();
}

void benchPicker()
{
    say(QStringLiteral("\n opening a funds picker (the receipts of the busiest customer)\n"));
    const QString company =
        sql::scalar(QStringLiteral("select company from info where income>0 group by company order by count(*) desc limit 1"))
            .toString();
    receivable w(nullptr, kGoods);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    setQueryRange(&w, QDate(2025, 1, 1), kToday);
    setQueryCompany(&w, company);
    w.query();
    if (w.model()->rowCount() == 0) {
        say(QStringLiteral("  no rows of %1\n").arg(company));
        return;
    }
    QTableView *view = w.form()->tableView;
    const QModelIndex cell = w.model()->index(0, w.spec().col.infoId);
    int items = 0;
    benchdata::compare(QStringLiteral("receivable 货款: funds picker of %1 opened, list shown").arg(company), 15,
                       [&] {
                           view->setCurrentIndex(cell);
                           view->edit(cell);
                           if (auto *box = qobject_cast<QComboBox *>(view->indexWidget(cell))) {
                               box->showPopup();
                               items = box->count();
                           }
                           QApplication::processEvents();
                       },
                       [&] {
                           benchdata::bare_rows(
                               QStringLiteral("select id,summary,income from info where company=? order by id desc"),
                               {company});
                       },
                       [&] {
                           if (auto *box = qobject_cast<QComboBox *>(view->indexWidget(cell))) {
                               box->hidePopup();
                               QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(box, &escape);
                           }
                           QApplication::processEvents();
                       });
    say(QStringLiteral("      (%1 funds records listed; grid unchanged: %2)\n")
            .arg(items)
            .arg(w.model()->isDirty() ? QStringLiteral("no") : QStringLiteral("yes")));
}

// ---- tracking, commission, printing, export ------------------------------------------

void benchTracking(TrackingWindow *w, const QString &name)
{
    auto *view = w->findChild<QTableView *>(QStringLiteral("tableView"));
    const std::pair<const char *, TrackingWindow::Report> reports[] = {
        {"汇总查询 summary", TrackingWindow::Report::Summary},
        {"明细 details", TrackingWindow::Report::Details},
        {"当月明细 month", TrackingWindow::Report::Month}};
    for (const auto &[label, report] : reports) {
        const TrackingWindow::Statement st = w->statement(report);
        const int rows = benchdata::bare_rows(st.sql, st.values);
        benchdata::compare(QStringLiteral("%1 %2 on %3, %4").arg(name, QString::fromUtf8(label), day(kToday), rowsNote(rows)),
                           report == TrackingWindow::Report::Details ? 5 : 9,
                           [&] {
                               w->run(report);
                               benchdata::settle();
                           },
                           [&] { benchdata::bare_rows(st.sql, st.values); });
        if (w->model()->rowCount() != rows)
            say(QStringLiteral("    !! the grid holds %1 rows\n").arg(w->model()->rowCount()));
    }
}

void benchTrackingWindows()
{
    say(QStringLiteral("\n tracking reports (kind 货款, statistics date today)\n"));
    {
        // The summary's statement as the window makes it when it opens (today, the first kind).
        std::unique_ptr<receivable_info> w(new receivable_info(nullptr));
        const TrackingWindow::Statement summary = w->statement(TrackingWindow::Report::Summary);
        benchdata::compare(QStringLiteral("receivable_info: open (its summary), first show included"), 5,
                           [&] {
                               w.reset(new receivable_info(nullptr));
                               w->resize(1400, 800);
                               w->show();
                               QApplication::processEvents();
                           },
                           [&] {
                               // Its lists (the customers; the kinds, customer categories and
                               // accountants) and its summary.
                               benchdata::bare_rows(customerList(), {});
                               benchdata::bare_rows(
                                   QStringLiteral("select 0 as list,name,id from inout_category union all "
                                                  "select 1 as list,name,id from category_customer union all "
                                                  "select 2 as list,employee_name,id from employee order by 1,3"),
                                   {});
                               benchdata::bare_rows(summary.sql, summary.values);
                           },
                           // The window of the round before closed first (not part of opening one).
                           [&] { w.reset(); });
        benchTracking(w.get(), QStringLiteral("receivable_info"));
    }
    payment_info w(nullptr);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    benchTracking(&w, QStringLiteral("payment_info"));
}

void benchCommission()
{
    say(QStringLiteral("\n commission report of a salesman over a year\n"));
    commision w(nullptr);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    const QDate from(2025, 1, 1);
    for (const QString &salesman : {QStringLiteral("张敏"), QStringLiteral("王强")}) {
        w.form()->comboBox->setCurrentText(salesman);
        w.form()->dateEdit->setDate(from);
        w.form()->dateEdit_2->setDate(kToday);
        const commision::Statement st = commision::statement(salesman, from, kToday);
        const int rows = benchdata::bare_rows(st.sql, st.values);
        benchdata::compare(QStringLiteral("commision %1 %2 to %3, %4").arg(salesman, day(from), day(kToday), rowsNote(rows)),
                           9,
                           [&] {
                               w.run_query();
                               benchdata::settle();
                           },
                           [&] { benchdata::bare_rows(st.sql, st.values); });
        say(QStringLiteral("      (%1)\n").arg(w.totalsText()));
    }
}

// What a print of the listed rows waits for, done plainly: the rows'
// statement, then the same texts on as many A4 pages written into a PDF
// file: the frame, the title, the ruled lines with their serial numbers,
// the headings and the cells (amounts with two decimals), each text drawn
// centred in its cell in one font, and the time under the frame. Returns
// the pages written.
int barePrint(const LedgerWindow *w, const QString &file)
{
    const LedgerWindow::Spec &spec = w->spec();
    const QVector<int> &columns = spec.report.columns;
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(benchdata::ledger_statement(w));
    for (const QVariant &v : w->model()->where().values())
        q.addBindValue(v);
    if (!q.exec()) {
        say(QStringLiteral("bare statement failed\n"));
        return 0;
    }
    QVector<QStringList> lines;
    while (q.next()) {
        QStringList cells;
        for (int c : columns) {
            const QVariant v = q.value(c);
            cells << (spec.report.twoDecimals.contains(c) ? QString::number(v.toDouble(), 'f', 2)
                                                          : v.isNull() ? QString() : v.toString());
        }
        lines << cells;
    }
    // The ledger's layout: a 720 x 1035 frame at (30, 30) in 96-dpi units,
    // a 35-unit title band, 40 ruled lines (the header's among them), the
    // serial column and the printed columns of equal width.
    const int left = 30, top = 30, width = 720, height = 1035, band = 35, perPage = 39;
    const int rowHeight = height / 40, columnCount = columns.size() + 1, columnWidth = width / columnCount;
    QPdfWriter writer(file);
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter p(&writer);
    QFont title(QStringLiteral("宋体")), cell(QStringLiteral("宋体"));
    title.setPixelSize(27);
    cell.setPixelSize(13);
    const QString made = QStringLiteral("制表时间：") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const int pages = (lines.size() + perPage - 1) / perPage;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.drawRect(left, top, width, height);
        p.drawLine(left, top + band, left + width, top + band);
        p.setFont(title);
        p.drawText(QRect(left, top + 3, width, band), Qt::AlignCenter, spec.report.title);
        p.setFont(cell);
        const int header = top + band;
        for (int c = 0; c < columnCount; ++c) {
            const int x = left + c * columnWidth;
            if (c > 0)
                p.drawLine(x, header, x, top + height);
            p.drawText(QRect(x + 2, header, columnWidth - 4, rowHeight), Qt::AlignCenter,
                       c == 0 ? QStringLiteral("序号") : spec.report.headings.value(c - 1));
        }
        for (int n = 1; n <= perPage; ++n) {
            const int y = header + n * rowHeight;
            p.drawLine(left, y, left + width, y);
            p.drawText(QRect(left + 2, y, columnWidth - 4, rowHeight), Qt::AlignCenter, QString::number(n));
            const int line = page * perPage + n - 1;
            if (line < lines.size())
                for (int c = 0; c < lines.at(line).size(); ++c)
                    p.drawText(QRect(left + (c + 1) * columnWidth + 2, y, columnWidth - 4, rowHeight), Qt::AlignCenter,
                               lines.at(line).at(c));
        }
        p.drawText(QRect(left + width - 200, top + height + 2, 200, 25), Qt::AlignRight | Qt::AlignTop, made);
    }
    p.end();
    return pages;
}

// The listed rows as an export finds them: the headings, then the values
// of every column before the id of every row.
struct Listed {
    QStringList headings;
    QVector<QVector<QVariant>> rows;
};

Listed listedRows(const LedgerWindow *w)
{
    const LedgerModel *m = w->model();
    const int columns = m->idColumn();
    Listed listed;
    for (int c = 0; c < columns; ++c)
        listed.headings << m->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m->rowCount(); ++r) {
        QVector<QVariant> values;
        for (int c = 0; c < columns; ++c)
            values << m->index(r, c).data();
        listed.rows << values;
    }
    return listed;
}

// What an export of the listed rows waits for, done plainly: no statement
// (the rows are listed), each value's text as the grid shows it, written as
// CSV lines in the local code page into a file written whole. Returns the
// rows written.
int bareExport(const Listed &listed, const QString &file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        say(QStringLiteral("bare export failed\n"));
        return 0;
    }
    // The file's format is the program's (csv::join_line quotes a field as
    // it must); the rest is done plainly.
    QTextStream stream(&out);
    stream.setCodec(QTextCodec::codecForLocale());
    stream << csv::join_line(listed.headings) << '\n';
    QStringList fields;
    for (const QVector<QVariant> &values : listed.rows) {
        fields.clear();
        for (const QVariant &v : values)
            fields << v.toString();
        stream << csv::join_line(fields) << '\n';
    }
    stream.flush();
    return out.commit() ? listed.rows.size() : 0;
}

void benchPrintAndExport(FileAnswers *answers, const QString &folder)
{
    say(QStringLiteral("\n printing and export (the grid as listed)\n"));
    receivable w(nullptr, kGoods);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    // The latest periods of the goods ledger, as near 1,000 as whole days give.
    const QDate from = QDate::fromString(
        sql::scalar(QStringLiteral("select date_end from receivable where inout_category=? order by date_end desc "
                                   "limit 1 offset 999"),
                    {kGoods})
            .toString(),
        Qt::ISODate);
    setQueryRange(&w, from.isValid() ? from : QDate(2021, 1, 1), kToday);
    w.query();
    if (from.isValid()) {
        const int atLeast = w.model()->rowCount();
        setQueryRange(&w, from.addDays(1), kToday);
        w.query();
        if (1000 - w.model()->rowCount() > atLeast - 1000) {
            setQueryRange(&w, from, kToday);
            w.query();
        }
    }
    answers->file = QDir(folder).absoluteFilePath(QStringLiteral("ledger.pdf"));
    const QString bareFile = QDir(folder).absoluteFilePath(QStringLiteral("ledger-bare.pdf"));
    int pages = 0, barePages = 0;
    benchdata::compare(QStringLiteral("receivable 货款: 打印 %1 to PDF").arg(rowsNote(w.model()->rowCount())), 5,
                       [&] { pages = w.printReport(); }, [&] { barePages = barePrint(&w, bareFile); },
                       [&] {
                           QFile::remove(answers->file);
                           QFile::remove(bareFile);
                       });
    say(QStringLiteral("      (%1 pages, %2 KB; bare %3 pages, %4 KB)\n")
            .arg(pages)
            .arg(QFileInfo(answers->file).size() / 1024)
            .arg(barePages)
            .arg(QFileInfo(bareFile).size() / 1024));
    if (!qEnvironmentVariableIsSet("BENCH_KEEP_FILES"))
        QFile::remove(bareFile);

    setQueryRange(&w, QDate(2021, 1, 1), kToday);
    w.query();
    answers->file = QDir(folder).absoluteFilePath(QStringLiteral("ledger.csv"));
    const QString bareCsv = QDir(folder).absoluteFilePath(QStringLiteral("ledger-bare.csv"));
    bool exported = false;
    const Listed listed = listedRows(&w);
    benchdata::compare(QStringLiteral("receivable 货款: 导出 %1 to CSV").arg(rowsNote(w.model()->rowCount())), 5,
                       [&] { exported = w.exportRows(); }, [&] { bareExport(listed, bareCsv); },
                       [&] {
                           QFile::remove(answers->file);
                           QFile::remove(bareCsv);
                       });
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    say(QStringLiteral("      (%1, %2 KB; bare %3 KB, %4)\n")
            .arg(exported ? QStringLiteral("written") : QStringLiteral("NOT written"))
            .arg(QFileInfo(answers->file).size() / 1024)
            .arg(QFileInfo(bareCsv).size() / 1024)
            .arg(bytes(answers->file) == bytes(bareCsv) ? QStringLiteral("the same bytes")
                                                         : QStringLiteral("NOT the same bytes")));
    if (!qEnvironmentVariableIsSet("BENCH_KEEP_FILES"))
        QFile::remove(bareCsv);
}

// The round trips of a few paths to the PostgreSQL server (after the
// timings: the server logs every statement from here on), each counted at
// its first use in the session (a kept statement is prepared in a round
// trip of its own then) and again once the statements are kept. What the
// paths write (amounts, auditors, a row added and deleted) is put back as
// it was, so a later run meets the same data.
void countRoundTrips()
{
    benchdata::RoundTrips trips;
    if (!trips.available())
        return;
    say(QStringLiteral("\n round trips to the server (first use in the session / steady)\n"));
    // The statements the timings above kept are let go, so that the first
    // count is a session's first use.
    sql::forget_statements(QLatin1String(QSqlDatabase::defaultConnection));
    const auto count = [&](const QString &name, const std::function<void()> &prepare,
                           const std::function<void()> &operation) {
        prepare();
        const int first = trips.count(operation);
        prepare();
        const int steady = trips.count(operation);
        say(QStringLiteral("  %1 / %2  %3\n").arg(first, 4).arg(steady, -4).arg(name));
    };
    // What the paths below change, as it was.
    const QVector<sql::Row> before =
        sql::rows(QStringLiteral("select id,money,auditor from receivable where inout_category=? and date_end>=?"),
                  {kGoods, QStringLiteral("2025-01-01")});

    std::unique_ptr<receivable> r;
    count(QStringLiteral("open receivable 货款"), [&] { r.reset(); }, [&] {
        r.reset(new receivable(nullptr, kGoods));
        r->show();
        QApplication::processEvents();
    });
    count(QStringLiteral("query a year"), [&] { setQueryRange(r.get(), QDate(2025, 1, 1), kToday); },
          [&] { r->query(); });
    double delta = 0.5;
    count(QStringLiteral("save 100 edited rows"),
          [&] {
              setQueryRange(r.get(), QDate(2025, 11, 1), kToday);
              r->form()->dateEdit->setDate(QDate(2025, 12, 1));
              r->form()->dateEdit_4->setDate(kToday);
              r->query();
              for (int row = 0; row < 100 && row < r->model()->rowCount(); ++row)
                  r->model()->setCell(row, 3, to_number(r->model()->text(row, 3)) + delta);
              delta = -delta;
          },
          [&] { r->save(); });
    // 审核 of a year's rows none of which is audited, 反审 of rows all of
    // which are (set so behind the window's back, so that the first count
    // is the first write of the column).
    const auto listYearAudited = [&](const QVariant &auditor) {
        setQueryRange(r.get(), QDate(2025, 1, 1), kToday);
        r->query();
        sql::exec(QStringLiteral("update receivable set auditor=?") + r->model()->where().sql(),
                  QVariantList{auditor} + r->model()->where().values());
        r->query();
    };
    count(QStringLiteral("审核 of a year's rows"), [&] { listYearAudited(QVariant(QVariant::String)); },
          [&] { r->audit(); });
    count(QStringLiteral("反审 of a year's rows (%1)").arg(r->model()->rowCount()),
          [&] { listYearAudited(QStringLiteral("admin")); }, [&] { r->unaudit(); });
    count(QStringLiteral("delete a row"),
          [&] {
              sql::exec(QStringLiteral("insert into receivable (date_begin,date_end,company,money,inout_category,operator) "
                                       "values (?,?,?,?,?,?)"),
                        {day(kToday), day(kToday), QStringLiteral("9999-删除测试"), 1.0, kGoods, QStringLiteral("admin")});
              r->query();
              const int doomed = sql::scalar(QStringLiteral("select max(id) from receivable")).toInt();
              r->form()->tableView->setCurrentIndex(r->model()->index(r->model()->rowOfId(doomed), 0));
          },
          [&] { r->deleteCurrentRow(); });
    r.reset(new receivable(nullptr, kCurrent));
    setQueryRange(r.get(), QDate(2021, 1, 1), kToday);
    r->query();
    QVector<int> all;
    for (int row = 0; row < r->model()->rowCount(); ++row)
        all << row;
    count(QStringLiteral("interest of a five-year 往来 grid"), [&] { r->revertChanges(); },
          [&] { r->updateInterest(all); });
    r->revertChanges();
    r.reset();

    QString error;
    {
        sql::Transaction tx;
        for (const sql::Row &row : before)
            if (!sql::exec(QStringLiteral("update receivable set money=?,auditor=? where id=?"),
                           {row.value(1), row.value(2), row.value(0)}, &error))
                break;
        sql::exec(QStringLiteral("delete from receivable where company=?"), {QStringLiteral("9999-删除测试")}, &error);
        if (error.isEmpty())
            tx.commit(&error);
    }
    say(QStringLiteral("      (%1 rows put back as they were%2)\n")
            .arg(before.size())
            .arg(error.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + error));
}

// Each ledger window opened (shown, painted) and closed 100 times: the memory
// before (after 5 opens) and after, resident and of the heap in use.
void benchMemory()
{
    say(QStringLiteral("\n memory over 100 opens (BENCH_OPENS) of each ledger window (resident, KB)\n"));
    const std::pair<const char *, std::function<QWidget *()>> windows[] = {
        {"receivable 货款", [] { return new receivable(nullptr, kGoods); }},
        {"payment 货款", [] { return new payment(nullptr, kGoods); }},
        {"invoice", [] { return new invoice(nullptr); }},
        {"receivable_info", [] { return new receivable_info(nullptr); }},
        {"payment_info", [] { return new payment_info(nullptr); }},
        {"commision", [] { return new commision(nullptr); }},
    };
    for (const auto &[name, make] : windows)
        benchdata::memory_over_opens(QString::fromUtf8(name), make);
}

void benchAll(const QString &folder)
{
    FileAnswers answers;
    clock_seam::set_fixed(QDateTime(kToday, QTime(10, 0)));
    g_user_name = QStringLiteral("admin");
    say(QStringLiteral("  (receivable %1 rows, payment %2, info %3, invoice %4)\n")
            .arg(sql::scalar(QStringLiteral("select count(*) from receivable")).toInt())
            .arg(sql::scalar(QStringLiteral("select count(*) from payment")).toInt())
            .arg(sql::scalar(QStringLiteral("select count(*) from info")).toInt())
            .arg(sql::scalar(QStringLiteral("select count(*) from invoice")).toInt()));
    // BENCH_ONLY: a comma-separated choice of the parts below.
    const QStringList only = qEnvironmentVariable("BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char *part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    if (wanted("open"))
        benchOpening();
    if (wanted("query"))
        benchQueries();
    if (wanted("save"))
        benchSave(&answers);
    if (wanted("audit"))
        benchAudit();
    if (wanted("delete"))
        benchDelete();
    if (wanted("interest"))
        benchInterest();
    if (wanted("picker"))
        benchPicker();
    if (wanted("tracking"))
        benchTrackingWindows();
    if (wanted("commission"))
        benchCommission();
    if (wanted("print"))
        benchPrintAndExport(&answers, folder);
    if (wanted("trips"))
        countRoundTrips();
    if (wanted("memory"))
        benchMemory();
    if (!answers.last.isEmpty())
        say(QStringLiteral("  last message: %1\n").arg(answers.last));
}

bool generated(bool postgres)
{
    benchdata::CompanySize size;
    if (qEnvironmentVariableIsSet("BENCH_LINES"))
        size.deliveryLines = qEnvironmentVariableIntValue("BENCH_LINES");
    return benchdata::bench_generated_company(postgres, size, false, [] { benchAll(QDir::currentPath()); });
}

} // namespace

// The offscreen platform's notes on what it cannot do (raise a popup, grab
// the keyboard) say nothing about the timings.
QtMessageHandler g_previousHandler = nullptr;

void quietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    g_previousHandler = qInstallMessageHandler(quietPlatform);
    if (argc > 1) {
        QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
        QString error;
        if (!init_databases(&error) || !benchdata::open_company(QStringLiteral("fiveyear"), &error)) {
            say(error + QLatin1Char('\n'));
            return 1;
        }
        say(QStringLiteral("== %1 in %2 ==\n").arg(db_config().driver, QDir::currentPath()));
        benchAll(QDir::currentPath());
        return 0;
    }
    bool ok = generated(false);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = generated(true) && ok;
    return ok ? 0 : 1;
}
