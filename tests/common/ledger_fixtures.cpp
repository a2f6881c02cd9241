/*
 * Inserts fixture rows into the ledger tables and edits party rows, ending the whole test process
 * through qFatal when a statement fails. The inserts that return an id read it back as the table's
 * largest id, so tests can link receivables and payments to the invoices and info entries they
 * made.
 */
#include "ledger_fixtures.h"

#include "core/sqlutil.h"

namespace ledger_fixtures {

namespace {

int insert(const QString &statement, const QVariantList &values, const QString &table)
{
    QString error;
    // qFatal ends the process, not only the current test function, so a broken fixture stops the
    // run at once.
    if (!sql::exec(statement, values, &error))
        qFatal("fixture failed: %s", qPrintable(error));
    // The new row's id is taken as max(id) of the table the caller names, so that name must match
    // the statement's target.
    return sql::scalar(QStringLiteral("select max(id) from %1").arg(table)).toInt();
}

QVariant orNull(const QString &text)
{
    // An empty text becomes a null string value, so blank remarks or auditor are stored as NULL
    // rather than as ''.
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

} // namespace

void add_kinds(const QStringList &names)
{
    for (const QString &n : names)
        insert(QStringLiteral("insert into inout_category (name) values (?)"), {n}, QStringLiteral("inout_category"));
}

int add_info(const QString &date, const QString &company, double income, double pay, const QString &summary)
{
    return insert(QStringLiteral("insert into info (date,company,summary,income,pay) values (?,?,?,?,?)"),
                  {date, company, summary, income, pay}, QStringLiteral("info"));
}

int add_invoice(const QString &date, const QString &number, double money, const QString &company,
                const QString &kind)
{
    // Every invoice is recorded with operator "admin".
    return insert(QStringLiteral("insert into invoice (date,invoice_no,money,company,jin_xiao,operator) "
                                 "values (?,?,?,?,?,?)"),
                  {date, number, money, company, kind, QStringLiteral("admin")}, QStringLiteral("invoice"));
}

int add_receivable(const Period &p)
{
    // Values are bound in the column order above; remarks and auditor go through orNull, and
    // operator is always "admin".
    return insert(QStringLiteral("insert into receivable (date_begin,date_end,company,money,discount,invoice_id,"
                                 "info_id,remarks,date_commision,inout_category,operator,auditor) "
                                 "values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {p.begin, p.end, p.company, p.money, p.discount, p.invoiceId, p.infoId, orNull(p.remarks),
                   p.commission, p.kind, QStringLiteral("admin"), orNull(p.auditor)},
                  QStringLiteral("receivable"));
}

int add_payment(const Period &p)
{
    return insert(QStringLiteral("insert into payment (date_begin,date_end,company,money,invoice_id,info_id,"
                                 "remarks,inout_category,operator,auditor) values (?,?,?,?,?,?,?,?,?,?)"),
                  {p.begin, p.end, p.company, p.money, p.invoiceId, p.infoId, orNull(p.remarks), p.kind,
                   QStringLiteral("admin"), orNull(p.auditor)},
                  QStringLiteral("payment"));
}

int version_of(const QString &table, int id)
{
    // -1 is passed as the fallback, so a missing row gives -1 rather than 0.
    return sql::scalar(QStringLiteral("select ver from %1 where id=?").arg(table), {id}, -1).toInt();
}

void set_party(const QString &table, int code, const QVariantMap &columns)
{
    QStringList sets;
    QVariantList values;
    // QVariantMap iterates in key order and values are appended in step, so each ? matches its
    // column; the code is appended last for the where clause.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        sets << it.key() + QStringLiteral("=?");
        values << it.value();
    }
    values << code;
    QString error;
    // Example: table "customer" with keys area and short_name gives "update customer set
    // area=?,short_name=? where customer_id=?".
    if (!sql::exec(QStringLiteral("update %1 set %2 where %1_id=?").arg(table, sets.join(QLatin1Char(','))), values,
                   &error))
        qFatal("fixture failed: %s", qPrintable(error));
}

void add_employee(const QString &name)
{
    insert(QStringLiteral("insert into employee (employee_name) values (?)"), {name}, QStringLiteral("employee"));
}

void add_category(const QString &table, const QString &name)
{
    // table names both the insert target and the table whose max id is read; the id is not
    // returned.
    insert(QStringLiteral("insert into %1 (name) values (?)").arg(table), {name}, table);
}

} // namespace ledger_fixtures
