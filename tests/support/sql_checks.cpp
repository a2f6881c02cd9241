/*
 * Test-side SQL helpers over the program's runner. scalar() turns value() into a single variant
 * with a fallback. update_rows_by_id() builds batched UPDATE … FROM (VALUES …) statements with
 * placeholders typed for the backend, binding every row's values in order.
 */
#include "sql_checks.h"

#include "sql/backend.h"

namespace sql {

QVariant scalar(const QString &statement, const QVariantList &values, const QVariant &fallback,
                const QSqlDatabase &db)
{
    QString error;
    // The error text is dropped here; the failure itself is logged by the runner.
    const std::optional<QVariant> v = value(statement, values, &error, db);
    // value() gives an invalid variant for no row; a null column is a valid one.
    return v && v->isValid() ? *v : fallback;
}

bool update_rows_by_id(const QString &table, const QString &idColumn, const QStringList &columns,
                       const QVector<ColumnKind> &kinds, const QVector<Row> &values, int batch, QString *error,
                       const QSqlDatabase &db)
{
    QStringList sets;
    // Column c maps to v.column(c+2) because column1 is the id: {qty, price} gives
    // "qty=v.column2,price=v.column3".
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 2);
    const Backend &backend = Backend::of(db);
    // The id placeholder is always typed Int; a column past the end of `kinds` is typed Text.
    QStringList tupleParts{backend.typedParam(ColumnKind::Int)};
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(kinds.value(c, ColumnKind::Text));
    const QString tuple = QLatin1Char('(') + tupleParts.join(QLatin1Char(',')) + QLatin1Char(')');
    // A batch below 1 becomes 1, so the loop always moves forward.
    if (batch < 1)
        batch = 1;
    for (int start = 0; start < values.size(); start += batch) {
        // For 5 rows with batch 2, statements carry 2, 2 and 1 tuples. Empty `values` runs nothing
        // and gives true. A failing batch stops the loop, and batches already run stay done.
        const int n = qMin(batch, values.size() - start);
        QVariantList bound;
        for (const Row &r : values.mid(start, n))
            bound += r;
        QStringList tuples;
        for (int i = 0; i < n; ++i)
            tuples << tuple;
        const QString statement = QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4=v.column1")
                                      .arg(table, sets.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')), idColumn);
        if (!exec(statement, bound, error, db))
            return false;
    }
    return true;
}

} // namespace sql
