#pragma once
// The delete of ticked grid rows, shared by the list windows: each row is
// removed, kept or fails on its own, and one message says what happened.
#include <QString>

#include <functional>

class QAbstractItemModel;
class QTableWidget;
class QWidget;

namespace ticked_deletion {

// What became of one ticked row.
enum class Deleted { Removed, Kept, Failed };
// Walks the ticked rows of `column` from the last to the first; `remove`
// deletes one, and for a row it keeps or fails to delete fills `why` with a
// line naming the row and the reason. Only removed rows leave the grid. Then
// one message: "请先选择一项！" when none was ticked, "删除成功！" when every
// ticked row was removed, otherwise how many were removed and which rows stay, and why.
// Serves a table widget and a model alike (a cell is ticked when its check
// state is checked; a removed row goes with removeRow).
void delete_ticked(QWidget *parent, QAbstractItemModel *model, int column,
                   const std::function<Deleted(int row, QString *why)> &remove);
void delete_ticked(QWidget *parent, QTableWidget *t, int column,
                   const std::function<Deleted(int row, QString *why)> &remove);

} // namespace ticked_deletion
