#include "common/oplog.h"

#include "process/process.h"
#include "process/clock.h"
#include "sql/sql.h"

#include <QHash>
#include <QSysInfo>

namespace {

// Rows not written yet, by the database they belong to: a row that met
// another workstation's write lock waits here and goes with the next one.
QVector<sql::Row> &keptRows()
{
    static QHash<QString, QVector<sql::Row>> kept;
    return kept[sql::connection().databaseName()];
}

// The one statement that writes `rows` into the log, with its values.
std::pair<QString, QVariantList> insertOf(const QVector<sql::Row> &rows)
{
    QStringList tuples;
    QVariantList values;
    for (const sql::Row &r : rows) {
        tuples << sql::placeholders(r.size());
        values += r;
    }
    return {QStringLiteral("insert into operator (ip,date,user_name,operator) values %1")
                .arg(tuples.join(QLatin1Char(','))),
            values};
}

} // namespace

QString client_address()
{
    static const QString host = QSysInfo::machineHostName();
    return host;
}

bool log_operation(const QString &word, QString *error)
{
    QVector<sql::Row> &kept = keptRows();
    const sql::Row row{client_address(), clock_seam::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       g_user_name, word};
    const auto [statement, values] = insertOf(QVector<sql::Row>(kept) << row);
    switch (sql::exec_unless_locked(statement, values, error)) {
    case sql::ErrorKind::None:
        kept.clear();
        return true;
    case sql::ErrorKind::Locked:
        // Another workstation is writing (a long save, say): the window
        // opens at once, and its row goes with the next one.
        kept << row;
        return true;
    default:
        return false;
    }
}

bool write_kept_operations(QString *error)
{
    QVector<sql::Row> &kept = keptRows();
    if (kept.isEmpty())
        return true;
    // The last chance: it waits on another workstation's lock as a save does.
    const auto [statement, values] = insertOf(kept);
    if (!sql::exec(statement, values, error))
        return false;
    kept.clear();
    return true;
}
