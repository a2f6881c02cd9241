#pragma once
// Delivery-note titles (table `sell_title`): a short title per customer and
// note sequence number, shown in parentheses after the customer of the
// temporary and urgent delivery notes.
#include "sql/sql.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

namespace note_titles {

// A customer code and a note sequence number.
using Key = QPair<int, int>;

// The sequence number of a note number (its third "-"-separated part read as
// a whole number, as the numbering reads it); 0 when it has none.
int sequence_of(const QString &number);

// The titles of `keys`, each matched by its customer code and sequence number
// as numbers; of several title rows for one pair the one with the lowest id
// counts. Pairs without a title (or with an empty one) are absent. On a failed
// read the result is empty and `error` says why.
QHash<Key, QString> find(const QVector<Key> &keys, QString *error = nullptr);

// A customer text followed by the title in parentheses (the text alone for no title).
QString with_title(const QString &customerText, const QString &title);

} // namespace note_titles
