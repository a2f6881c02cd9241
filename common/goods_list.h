#pragma once
// The goods lists the windows pick from: every goods item by code as its
// id-name-unit text (document windows, price lists, gain/loss) or its id-name
// text (report filters). Twenty thousand texts are read once and kept, and
// read again when the goods changed (by any workstation). Each list is read
// only by the windows that show it.
#include "common/table_look.h"

#include <QStringList>

#include <memory>

namespace goods_list {

// The statements that read them: a text of every goods item, by code.
QString statement();        // "code-name-unit"
QString names_statement();  // "code-name"

// Texts "code-name-unit" by code.
const QStringList &with_units();
// The same in two steps (KeptTexts::begin and take): read by the worker
// while a window builds itself.
std::unique_ptr<KeptTexts::Reading> begin_with_units();
const QStringList &with_units(std::unique_ptr<KeptTexts::Reading> reading);
// Texts "code-name" by code.
const QStringList &names();

} // namespace goods_list
