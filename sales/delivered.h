#pragma once
// What was delivered to customers on a day, read from the delivery-note lines
// (table sell): the goods with their quantities, and their categories. The
// order statistics read them, and the temporary purchase order imports them
// (handed over at start, see purchasing/purchar_linshi.h).
#include "sql/sql.h"

#include <QDate>
#include <QStringList>
#include <QVector>

// One line per goods code delivered on `date` (over all customers and notes,
// extras left out): code, name, unit, the delivered quantity summed once, and
// the supplier's lowest quote for the goods, else the goods' default purchase
// price (null when neither exists). `category`, when not empty, keeps only
// goods of that category. Ordered by goods code.
QVector<sql::Row> delivered_goods(const QDate &date, int supplierId, const QString &category,
                                  QString *error = nullptr);
// The goods categories delivered on `date`, in order, empty ones left out;
// empty with `error` filled when they cannot be read.
QStringList delivered_categories(const QDate &date, QString *error = nullptr);
