#include "purchasing/report_window.h"

#include "common/busy.h"
#include "csv/export.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/oplog.h"
#include "process/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

namespace {
constexpr int kMaxColumns = 16;
}

ReportWindow::ReportWindow(const Spec &spec, QWidget *parent)
    : QMainWindow(parent), m_spec(spec), m_model(new ReportModel(spec.columns, this))
{
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::setUpWindow(QDateEdit *from, QDateEdit *to, QTableView *view, QLabel *totals)
{
    m_from = from;
    m_to = to;
    m_view = view;
    m_totals = totals;

    grid::set_work_dates({m_from, m_to});

    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setMinimumHeight(30);
    for (int c = 0; c < m_spec.columns.size(); ++c)
        m_view->setColumnWidth(c, m_spec.columns.at(c).width);
    // Rows come in the statement's order until the user clicks a header.
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->sort(-1);
    if (m_totals)
        m_totals->clear();

    setWindowTitle(m_spec.title);
    log_operation(m_spec.logWord);
}

QString ReportWindow::fromText() const
{
    return m_from->date().toString(Qt::ISODate);
}

QString ReportWindow::toText() const
{
    return m_to->date().toString(Qt::ISODate);
}

bool ReportWindow::runReport()
{
    // One statement over years of lines: seconds on a big company, and no
    // way to count its progress while the server works. It runs to its end
    // (nothing bounds a server at work) unless the user stops it (取消).
    BusyCursor busy;
    const Statement s = statement();
    QString error;
    Q_ASSERT(m_spec.columns.size() <= kMaxColumns);
    QVariant cells[kMaxColumns];
    const int columns = m_spec.columns.size();
    // The rows go into the model's fill as they come, the grid showing the
    // last report meanwhile (the events handled while the action waits may
    // paint it): they replace it once the read reached its end, and are let
    // go of when it fails or the user stops it.
    m_model->begin_fill();
    begin_rows();
    const bool ok = sql::read_long(s.text, s.values, [&](const QSqlQuery &q) {
        read_row(q, cells);
        m_model->append(cells);
        // The row's values are freed at once, as they came, so the next
        // row's values take the same memory again instead of the heap
        // looking for new room for every text of every row.
        for (int c = 0; c < columns; ++c)
            cells[c].clear();
    }, &error);
    if (!ok) {
        // The report shown before stays, with its totals; the message says what failed.
        m_model->drop_fill();
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return false;
    }
    m_model->end_fill();
    if (m_totals)
        m_totals->setText(totalsText());
    return true;
}

bool ReportWindow::exportGrid()
{
    return csv::export_csv(this, m_model, true, nullptr);
}

void ReportWindow::fillFilter(QComboBox *box, const QString &statement, bool completer)
{
    QStringList texts;
    for (const sql::Row &r : sql::rows(statement)) {
        const QString t = r.value(0).toString();
        if (!t.trimmed().isEmpty())
            texts << t;
    }
    grid::fill_choices(box, texts, completer);
}

void ReportWindow::codeFilter(sql::Where &where, const QString &expr, const QComboBox *box)
{
    const QString text = box->currentText().trimmed();
    if (!text.isEmpty())
        where.add(expr + QStringLiteral("=?"), {idname::code_of(text)});
}

void ReportWindow::textFilter(sql::Where &where, const QString &expr, const QComboBox *box)
{
    const QString text = box->currentText();
    if (!text.trimmed().isEmpty())
        where.add(expr + QStringLiteral("=?"), {text});
}
