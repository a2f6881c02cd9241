#pragma once
// Another workstation of the logged-in company: a connection of its own to
// the same database, writing while this workstation's windows are open.
#include "core/connection.h"

#include <QString>
#include <QVariantList>

namespace testenv {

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

} // namespace testenv
