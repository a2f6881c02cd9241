#include "common/table_look.h"

#include "sql/session.h"
#include "sql/sql.h"

#include <QSqlDatabase>

#include <utility>

namespace {

// The default connection: a new connection reads again, also to a database
// of the same name (it may have been restored from a copy meanwhile).
QString currentDatabase()
{
    const QSqlDatabase db = sql::connection();
    return db.connectionName() + QLatin1Char('|') + db.databaseName() + QLatin1Char('|')
        + QString::number(sql::opening_of(db));
}

} // namespace

QString TableLook::statement(const QString &table)
{
    return QStringLiteral("select count(*),coalesce(max(id),0),coalesce(sum(ver),0) from %1").arg(table);
}

bool TableLook::changed()
{
    const QString database = currentDatabase();
    const sql::Row r = sql::rows(statement(m_table)).value(0);
    if (r.size() != 3) {
        forget();
        return true;
    }
    const Totals now{r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toLongLong()};
    if (database == m_database && now == m_seen)
        return false;
    m_database = database;
    m_seen = now;
    return true;
}

void TableLook::seen(const Totals &totals)
{
    m_database = currentDatabase();
    m_seen = totals;
}

void TableLook::forget()
{
    m_database.clear();
    m_seen = Totals();
}

std::unique_ptr<KeptTexts::Reading> KeptTexts::begin(const QString &statement)
{
    // (A reading still out, begun by a window whose building waited on
    // another: this one reads as well, as the first may be let go of.)
    if (m_begun > 0)
        m_look.forget();
    auto reading = std::make_unique<Reading>(this);
    ++m_begun;
    if (m_look.changed()) {
        QStringList *read = &reading->m_read;
        reading->m_filling = std::make_unique<sql::Filling>(
            statement, QVariantList(), [read](const QSqlQuery &q) { *read << q.value(0).toString(); });
    }
    return reading;
}

const QStringList &KeptTexts::take(std::unique_ptr<Reading> reading)
{
    reading->m_taken = true;
    --m_begun;
    if (!reading->m_filling)
        return m_texts;
    // The new list takes the place of the old one only once its read
    // reached its end; the old one is let go of by the worker that read it.
    if (!reading->m_filling->end()) {
        m_look.forget();
        return m_texts;
    }
    reading->m_filling.reset();
    sql::release_read(std::exchange(m_texts, std::move(reading->m_read)));
    return m_texts;
}

KeptTexts::Reading::Reading(KeptTexts *owner) : m_owner(owner) {}

KeptTexts::Reading::~Reading()
{
    m_filling.reset();
    if (!m_taken) {
        --m_owner->m_begun;
        m_owner->m_look.forget();
    }
}
