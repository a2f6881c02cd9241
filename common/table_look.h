#pragma once
// Lists read from a table and kept (20,000 goods, thousands of customers) are
// read again only when the table changed. A cheap look at the table of the
// default connection's database (row count, highest row id, sum of row
// versions: any insert, update or delete by any workstation changes one of
// them) tells when.
#include "core/sqlutil.h"

#include <QString>

class TableLook {
public:
    explicit TableLook(const QString &table) : m_table(table) {}
    // True on the first call, after a change of database or connection, and whenever the
    // table changed since the call before; the caller then reads its list again.
    bool changed();

private:
    QString m_table;
    QString m_database;
    sql::Row m_seen;
};
