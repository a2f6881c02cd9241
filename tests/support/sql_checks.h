#pragma once
// What only the tests and the benchmarks read and write through the SQL
// runner: a value where a failure needs no answer of its own, and a plain
// update by row id. The program itself reads through sql::value() and
// writes through the versioned saves.
#include "sql/sql.h"

namespace sql {

// First column of the first row, or `fallback` when there is no row or the
// statement fails (the failure logged as every failed statement is).
QVariant scalar(const QString &statement, const QVariantList &values = {}, const QVariant &fallback = {},
                const QSqlDatabase &db = connection());

// Updates rows by their id, `batch` rows per statement:
// update T set c1=v.column2,… from (values (id,c1,…),…) as v where T.id=v.column1.
// Each row of `values` is the id followed by the new value of every column of `columns`.
// `kinds` gives the kind of each column of `columns` (PostgreSQL needs the
// values list typed; a column without one is taken as text). Runs inside
// whatever transaction the caller holds.
bool update_rows_by_id(const QString &table, const QString &idColumn, const QStringList &columns,
                       const QVector<ColumnKind> &kinds, const QVector<Row> &values, int batch,
                       QString *error = nullptr, const QSqlDatabase &db = connection());

} // namespace sql
