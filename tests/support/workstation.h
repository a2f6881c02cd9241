#pragma once
// Another workstation of the logged-in company: a connection of its own to
// the same database, writing while this workstation's windows are open.
#include "sql/opening.h"

#include <QString>
#include <QVariantList>

#include <functional>

namespace fixtures {

class OtherWorkstation {
public:
    OtherWorkstation();
    bool ok() const { return m_ok; }
    // Runs one statement on the other connection; a failure fails the test.
    bool exec(const QString &statement, const QVariantList &values = {});
    QSqlDatabase &db() { return m_connection.db(); }

private:
    TemporaryConnection m_connection;
    bool m_ok = false;
};

// Another workstation writes while this one works: a second connection to
// the company, on a thread of its own, opens a write transaction, runs
// `statement` with `values`, and commits only a moment after `during` has
// begun (or when it returns, if that comes first). What `during` reads
// meanwhile does not see the row; what it writes waits for the commit, as on
// two real workstations.
void while_another_workstation_writes(const QString &statement, const QVariantList &values,
                                      const std::function<void()> &during);

} // namespace fixtures
