#pragma once
// Everything that differs between the two backends (SQLite and PostgreSQL).
// Every other statement of the program is written once and runs on both.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace dialect {

bool is_postgres(const QSqlDatabase &db = QSqlDatabase::database());

// cast(x as text): ids and whole numbers as text.
QString text_cast(const QString &expr, const QSqlDatabase &db = QSqlDatabase::database());
// a || b || c
QString concat(const QStringList &parts);
// Money rounded to two decimals, as a number.
QString round2(const QString &expr, const QSqlDatabase &db = QSqlDatabase::database());
// Whole days from the date text `from` to the date text `to` (to - from).
QString day_diff(const QString &from, const QString &to, const QSqlDatabase &db = QSqlDatabase::database());
// The date text `dateExpr` moved by `daysExpr` days, as 'yyyy-MM-dd' text.
QString add_days(const QString &dateExpr, const QString &daysExpr, const QSqlDatabase &db = QSqlDatabase::database());
// A number truncated toward zero to a whole number.
QString trunc_int(const QString &expr, const QSqlDatabase &db = QSqlDatabase::database());
// A bound value or expression cast to a decimal (for use in values lists and arithmetic).
QString as_decimal(const QString &expr, const QSqlDatabase &db = QSqlDatabase::database());
// A bound value or expression cast to a whole number.
QString as_integer(const QString &expr);
// A placeholder typed for a values list ("int", "money" or "text"): PostgreSQL
// types the columns of "(values (?,…))" from the placeholders, SQLite needs nothing.
QString typed_param(const QString &type, const QSqlDatabase &db = QSqlDatabase::database());
// The statement that creates a server database (PostgreSQL), empty from a
// template (C collation, UTF-8) or as a copy of `templateName`.
QString create_database(const QString &serverName, const QString &templateServerName);
// The statement that drops a server database (PostgreSQL), connections or not.
QString drop_database(const QString &serverName);

// Inside a transaction: waits until no other transaction holds `key`, and
// holds it until this one ends (PostgreSQL advisory lock; SQLite transactions
// are serialized already, as they begin immediate). False with the reason on failure.
bool serialize_key(const QString &key, QString *error, const QSqlDatabase &db = QSqlDatabase::database());

// The table `user`, quoted (a reserved word on PostgreSQL).
QString user_table();

// Column types of the schema.
QString identity_column(bool postgres);
QString money_type(bool postgres);

// Quoted identifier for a database name (PostgreSQL keeps case when quoted).
QString quote_identifier(const QString &name);

} // namespace dialect
