#pragma once
// Fixture rows and small window helpers for the master-data tests.
#include "testenv.h"

#include <QByteArray>
#include <QString>
#include <QTableWidget>
#include <QWidget>

namespace fixtures {

// A fresh environment with company "acme" registered and logged in.
bool fresh_company(QScopedPointer<testenv::Environment> &env);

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
void click(QWidget *w, const char *button);
QTableWidget *grid(QWidget *w);
// The texts of one grid column, top to bottom.
QStringList column(const QTableWidget *t, int column);
// Ticks one grid cell's check box.
void tick(QTableWidget *t, int row, int column);

} // namespace fixtures
