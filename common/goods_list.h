#pragma once
// The goods lists the windows pick from: every goods item by code as its
// id-name-unit text (document windows, price lists, gain/loss) or its id-name
// text (report filters). Twenty thousand texts are read once and kept; a
// cheap look at the table (row count, highest row id, sum of row versions:
// any insert, update or delete by any workstation changes one of them) tells
// when they must be read again.
#include <QHash>
#include <QStringList>

namespace goods_list {

// Texts "code-name-unit" by code.
const QStringList &with_units();
// Texts "code-name" by code.
const QStringList &names();
// Where each code stands in the lists.
const QHash<int, int> &index();

} // namespace goods_list
