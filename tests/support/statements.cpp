/*
 * Counts statements on the default SQLite connection by installing the library's statement trace
 * for this object's lifetime. The static traced() callback gets the object back as its context
 * pointer and matches each statement's text against the table name as a whole word, ignoring case.
 */
#include "statements.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace fixtures {

StatementCount::StatementCount(const QString &table) : m_table(table)
{
    const QSqlDatabase db = QSqlDatabase::database();
    // On another driver or a closed connection m_handle stays null, so available() is false and
    // count() is -1.
    if (!db.isOpen() || db.driverName() != QLatin1String("QSQLITE"))
        return;
    const QVariant handle = db.driver()->handle();
    // The handle is read as a sqlite3 pointer only when its type name says it is one.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    auto *connection = *static_cast<sqlite3 *const *>(handle.data());
    if (!connection)
        return;
    // One tracer per connection: this one stands for the time it lives.
    if (sqlite3_trace_v2(connection, SQLITE_TRACE_STMT,
                         reinterpret_cast<int (*)(unsigned, void *, void *, void *)>(&StatementCount::traced), this)
        == SQLITE_OK)
        m_handle = connection;
}

StatementCount::~StatementCount()
{
    // A zero mask with a null callback removes the tracer, so no callback reaches a destroyed
    // object.
    if (m_handle)
        sqlite3_trace_v2(static_cast<sqlite3 *>(m_handle), 0, nullptr, nullptr);
}

int StatementCount::traced(unsigned kind, void *self, void *, void *text)
{
    auto *me = static_cast<StatementCount *>(self);
    if (kind != SQLITE_TRACE_STMT || !text)
        return 0;
    const QString sql = QString::fromUtf8(static_cast<const char *>(text));
    // A trigger's statements come as comments ("-- ..."): part of the one statement.
    if (sql.startsWith(QLatin1String("--")))
        return 0;
    // Word boundaries make table "order" match "select * from Order" but not "orders". The pattern
    // is built anew for each statement.
    const QRegularExpression names(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(me->m_table)),
                                   QRegularExpression::CaseInsensitiveOption);
    if (names.match(sql).hasMatch())
        ++me->m_count;
    return 0;
}

} // namespace fixtures
