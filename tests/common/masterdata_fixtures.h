#pragma once
// Fixture rows and small window helpers for the master-data tests (the
// session and grid helpers of admin_fixtures.h serve here too).
#include "admin_fixtures.h"

#include <QByteArray>
#include <QString>
#include <QTableWidget>
#include <QWidget>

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

} // namespace fixtures
