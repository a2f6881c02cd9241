#pragma once
// Fixture rows and small window helpers for the master-data tests (the
// session and grid helpers of admin_fixtures.h serve here too).
#include "admin_fixtures.h"

#include <QByteArray>
#include <QString>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>

#include <functional>

namespace fixtures {

// The first value of a statement as a whole number, -1 when it fails.
int count(const QString &statement, const QVariantList &values = {});

void add_customer(int code, const QString &name, const QString &area = QStringLiteral("华东"));
void add_supplier(int code, const QString &name, const QString &category = QStringLiteral("粮油"));
void add_goods(int code, const QString &name, const QString &unit = QStringLiteral("袋"), double sellPrice = 0,
               double buyPrice = 0, const QString &category = QStringLiteral("食品"));
void add_sell_line(int customer, int goods, const QString &date, double price);
void add_purchar_line(int supplier, int goods, const QString &date, double price);
void add_inventory_line(int goods, const QString &date);
void add_price(const QString &table, int party, int goods, double price, const QString &remarks = QString());

// Another workstation writes while this one works: a second connection to
// the company opens a write transaction, runs `statement` with `values`, and
// commits only a moment after `during` has begun (or when it returns, if that
// comes first). What `during` reads meanwhile does not see the row; what it
// writes waits for the commit, as on two real workstations.
void while_another_workstation_writes(const QString &statement, const QVariantList &values,
                                      const std::function<void()> &during);

// Parties or goods 1 to 6 whose names hold the characters a search pattern
// treats specially (%, _ and \), and names such a pattern would also match.
QStringList wildcard_names();
// A search text among those names and the codes it must list, in code order.
struct Search {
    QString tag;
    QString keyword;
    QStringList codes;
};
QVector<Search> wildcard_searches();

// Writes a file into the working directory; returns its path.
QString write_file(const QString &name, const QByteArray &bytes);
QByteArray read_file(const QString &path);

// A child widget by object name (fails the test when missing).
template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}
// The window's grid "tableWidget".
QTableWidget *grid(QWidget *w);
// The window's list "tableWidget" where it is a view over a model.
QTableView *list_view(QWidget *w);

} // namespace fixtures
