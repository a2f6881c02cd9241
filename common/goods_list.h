#pragma once
// The goods lists the windows pick from: every goods item by code as its
// id-name-unit text (document windows, price lists, gain/loss) or its id-name
// text (report filters). Twenty thousand texts are read once and kept, and
// read again when the goods changed (by any workstation).
#include <QStringList>

namespace goods_list {

struct Lists {
    QStringList withUnits;  // texts "code-name-unit" by code
    QStringList names;      // texts "code-name" by code
};

// The statement that reads them: the two texts of every goods item, by code.
QString statement();

// Both after one look at the table.
const Lists &lists();

const QStringList &with_units();
const QStringList &names();

} // namespace goods_list
