#pragma once
// Ledger rows for the tests of the ledgers and their reports: ledger kinds,
// funds records, invoices, receivable and payable periods, and the party
// details, employees and categories the ledgers read.
#include "fixtures.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace fixtures {

// The ledger kinds in id order (the ledgers take them by position).
void add_kinds(const QStringList &names = {QStringLiteral("货款"), QStringLiteral("投标"), QStringLiteral("履约"),
                                           QStringLiteral("往来")});

// One funds record; returns its id.
int add_info(const QString &date, const QString &company, double income, double pay = 0,
             const QString &summary = QStringLiteral("回款"));
// One invoice; returns its id.
int add_invoice(const QString &date, const QString &number, double money, const QString &company,
                const QString &kind = QStringLiteral("销项"));

// A ledger period as stored.
struct Period {
    QString begin;
    QString end;
    QString company;
    double money = 0;
    QString kind;
    int invoiceId = 0;
    int infoId = 0;
    QString auditor;          // empty: NULL (not audited)
    double discount = 0;      // receivables only
    QString remarks;
    QString commission = QStringLiteral("2001-01-01");  // receivables only
};
// Stores a period; returns its id.
int add_receivable(const Period &p);
int add_payment(const Period &p);

// Sets columns of a customer or supplier (table "customer" or "supplier") by its code.
void set_party(const QString &table, int code, const QVariantMap &columns);
// One employee.
void add_employee(const QString &name);
// One category of customers or suppliers (table "category_customer" or "category_supplier").
void add_category(const QString &table, const QString &name);

} // namespace fixtures
