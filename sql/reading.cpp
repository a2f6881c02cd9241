// Reading rows: every read of the program runs through the runner
// (sql/session.h) and ends with its check that it reached the end.
#include "sql/sql.h"

#include "sql/backend.h"
#include "process/dialogs.h"

#include <QSqlResult>

#include <memory>
#include <optional>

namespace sql {

namespace {

Run::Options reading()
{
    Run::Options o;
    o.send = Send::Again;
    return o;
}

// The rows not read yet handed to `row`, then the end of the read. (A read
// that fills: on the GUI thread the worker gave every row to `row` already,
// and there is none to take here.)
bool endWith(Run &r, const std::function<void(const QSqlQuery &)> &row, QString *error)
{
    if (r.ok())
        while (r.next())
            row(r.query());
    return r.end(error);
}

bool readWith(const Run::Options &options, const QString &statement, const QVariantList &values,
              const std::function<void(const QSqlQuery &)> &row, QString *error, const QSqlDatabase &db)
{
    Run r(db, statement, values, options);
    return endWith(r, row, error);
}

} // namespace

bool read(const QString &statement, const QVariantList &values, const std::function<void(const QSqlQuery &)> &row,
          QString *error, const QSqlDatabase &db)
{
    return readWith(reading(), statement, values, row, error, db);
}

bool fill(const QString &statement, const QVariantList &values, const std::function<void(const QSqlQuery &)> &row,
          QString *error, const QSqlDatabase &db)
{
    Filling f(statement, values, row, db);
    return f.end(error);
}

Filling::Filling(const QString &statement, const QVariantList &values, std::function<void(const QSqlQuery &)> row,
                 const QSqlDatabase &db)
    : m_row(std::move(row))
{
    Run::Options o = reading();
    o.fill = m_row;
    m_run = std::make_unique<Run>(db, statement, values, o);
}

Filling::~Filling()
{
    end();
}

bool Filling::end(QString *error)
{
    if (m_run) {
        m_ok = endWith(*m_run, m_row, &m_error);
        m_run.reset();
    }
    if (!m_ok && error)
        *error = m_error;
    return m_ok;
}

namespace {

// Lets go of what `held` holds (its only holder) on the worker of `db`,
// after the job in hand, and returns at once; without a worker to hand it
// to, here.
template <typename Held>
void let_go_on_worker(const std::shared_ptr<std::optional<Held>> &held, const QSqlDatabase &db)
{
    if (on_gui_thread() && db.isValid())
        state_of(db)->worker.start([held] { held->reset(); });
    else
        held->reset();
}

} // namespace

void release_read(QStringList &&texts, const QSqlDatabase &db)
{
    if (texts.isEmpty())
        return;
    let_go_on_worker(std::make_shared<std::optional<QStringList>>(std::move(texts)), db);
}

void release_rows(QVector<QVariant> &&cells, const QSqlDatabase &db)
{
    if (cells.isEmpty())
        return;
    let_go_on_worker(std::make_shared<std::optional<QVector<QVariant>>>(std::move(cells)), db);
}

std::optional<QVariant> value(const QString &statement, const QVariantList &values, QString *error,
                              const QSqlDatabase &db)
{
    Run r(db, statement, values, reading());
    const QVariant v = r.ok() && r.next() ? r.query().value(0) : QVariant();
    if (!r.end(error))
        return std::nullopt;
    return v;
}

QStringList column(const QString &statement, const QVariantList &values, const QSqlDatabase &db, QString *error)
{
    QStringList out;
    if (!fill(statement, values, [&](const QSqlQuery &q) { out << q.value(0).toString(); }, error, db))
        out.clear();
    return out;
}

QVector<Row> rows(const QString &statement, const QVariantList &values, const QSqlDatabase &db, QString *error)
{
    QVector<Row> out;
    int n = -1;
    const bool ok = fill(statement, values, [&](const QSqlQuery &q) {
        if (n < 0)
            n = q.record().count();
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q.value(i);
        out << r;
    }, error, db);
    if (!ok)
        out.clear();
    return out;
}

bool read_all(const QString &statement, const QVariantList &values, QSqlRecord *record, QVector<QVariant> *cells,
              QString *error, const QSqlDatabase &db)
{
    Run r(db, statement, values, reading());
    if (r.ok()) {
        QSqlQuery &q = r.query();
        *record = q.record();
        const int n = record->count();
        if (q.size() > 0)
            cells->reserve(q.size() * n);
        if (!r.takeRows(cells))
            while (r.next())
                for (int i = 0; i < n; ++i)
                    *cells << q.value(i);
    }
    if (!r.end(error)) {
        cells->clear();
        return false;
    }
    return true;
}

int fetch_all(const QAbstractItemModel *model)
{
    auto *m = const_cast<QAbstractItemModel *>(model);
    int rows = m->rowCount();
    while (m->canFetchMore(QModelIndex())) {
        m->fetchMore(QModelIndex());
        const int now = m->rowCount();
        if (now == rows)
            break;
        rows = now;
    }
    return rows;
}

bool fill_model(QSqlQueryModel *model, const QString &statement, const QVariantList &values, QString *error,
                const QSqlDatabase &db, QVector<QVariant> *rows)
{
    // Read at once through the connection's kept statements, then handed to
    // the model as its query's rows.
    QSqlRecord record;
    QVector<QVariant> cells;
    const bool ok = read_all(statement, values, &record, &cells, error, db);
    if (ok)
        load_model(model, record, cells, db);
    else
        model->clear();
    if (rows)
        *rows = cells;
    return ok;
}

void load_model(QSqlQueryModel *model, const QSqlRecord &record, const QVector<QVariant> &cells, const QSqlDatabase &db)
{
    // The rows shown before, when they are rows read at once as these, are
    // let go of on the worker that read them: a report of five years is some
    // 200,000 values, milliseconds to free on the GUI thread.
    const auto before = std::make_shared<std::optional<QSqlQuery>>(model->query());
    model->setQuery(loaded_query(record, cells));
    if ((*before)->driver() == rows_at_hand_driver())
        let_go_on_worker(before, db);
}

namespace {

// Rows already read (`cells`, row after row), served to the query model as
// the result of its query.
class LoadedRows : public QSqlResult {
public:
    LoadedRows(const QSqlRecord &record, const QVector<QVariant> &cells)
        : QSqlResult(rows_at_hand_driver()), m_record(record), m_width(qMax(1, record.count())), m_cells(cells)
    {
        setSelect(true);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override { return m_cells.at(at() * m_width + i); }
    bool isNull(int i) override { return m_cells.at(at() * m_width + i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || i >= size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(size() - 1); }
    int size() override { return m_record.isEmpty() ? 0 : m_cells.size() / m_width; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_record; }

private:
    QSqlRecord m_record;
    int m_width;
    QVector<QVariant> m_cells;
};

} // namespace

QSqlQuery loaded_query(const QSqlRecord &record, const QVector<QVariant> &cells)
{
    return QSqlQuery(new LoadedRows(record, cells));
}

bool read_long(const QString &statement, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row, QString *error, const QSqlDatabase &db)
{
    // Planned for its own values, and the busy dialog shows sooner.
    Run::Options o = reading();
    o.planned = true;
    o.longWork = true;
    return readWith(o, statement, values, row, error, db);
}

} // namespace sql
