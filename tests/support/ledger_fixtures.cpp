/*
 * Inserts rows into the test database for the ledger tests, each through insert with bound values.
 * add_info, add_invoice, add_receivable and add_payment return insert's result, which the driver
 * uses as the row id. set_party updates an existing party row instead of inserting one. Every
 * invoice and period row is written with operator admin.
 */
#include "ledger_fixtures.h"

namespace fixtures {

namespace {

// An empty text becomes a null string QVariant, so empty remarks or auditor are stored as NULL,
// which the driver's isNull checks rely on.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

} // namespace

// One row per name, inserted in list order, so a name's place in the list is its kind position.
void add_kinds(const QStringList &names)
{
    for (const QString &n : names)
        insert(QStringLiteral("inout_category"), QStringLiteral("insert into inout_category (name) values (?)"), {n});
}

int add_info(const QString &date, const QString &company, double income, double pay, const QString &summary)
{
    return insert(QStringLiteral("info"),
                  QStringLiteral("insert into info (date,company,summary,income,pay) values (?,?,?,?,?)"),
                  {date, company, summary, income, pay});
}

int add_invoice(const QString &date, const QString &number, double money, const QString &company,
                const QString &kind)
{
    return insert(QStringLiteral("invoice"),
                  QStringLiteral("insert into invoice (date,invoice_no,money,company,jin_xiao,operator) "
                                 "values (?,?,?,?,?,?)"),
                  {date, number, money, company, kind, QStringLiteral("admin")});
}

// Only receivable has the discount and date_commision columns. The value list must follow the
// column list in order.
int add_receivable(const Period &p)
{
    return insert(QStringLiteral("receivable"),
                  QStringLiteral("insert into receivable (date_begin,date_end,company,money,discount,invoice_id,"
                                 "info_id,remarks,date_commision,inout_category,operator,auditor) "
                                 "values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {p.begin, p.end, p.company, p.money, p.discount, p.invoiceId, p.infoId, orNull(p.remarks),
                   p.commission, p.kind, QStringLiteral("admin"), orNull(p.auditor)});
}

int add_payment(const Period &p)
{
    return insert(QStringLiteral("payment"),
                  QStringLiteral("insert into payment (date_begin,date_end,company,money,invoice_id,info_id,"
                                 "remarks,inout_category,operator,auditor) values (?,?,?,?,?,?,?,?,?,?)"),
                  {p.begin, p.end, p.company, p.money, p.invoiceId, p.infoId, orNull(p.remarks), p.kind,
                   QStringLiteral("admin"), orNull(p.auditor)});
}

// Builds e.g. update company set name=? where company_id=? for a map {name: X}. Keys come in
// QVariantMap's sorted order, the values follow in the same order, and code is bound last.
void set_party(const QString &table, int code, const QVariantMap &columns)
{
    QStringList sets;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        sets << it.key() + QStringLiteral("=?");
        values << it.value();
    }
    values << code;
    exec(QStringLiteral("update %1 set %2 where %1_id=?").arg(table, sets.join(QLatin1Char(','))), values);
}

// The new row's id is dropped.
void add_employee(const QString &name)
{
    insert(QStringLiteral("employee"), QStringLiteral("insert into employee (employee_name) values (?)"), {name});
}

void add_category(const QString &table, const QString &name)
{
    insert(table, QStringLiteral("insert into %1 (name) values (?)").arg(table), {name});
}

} // namespace fixtures
