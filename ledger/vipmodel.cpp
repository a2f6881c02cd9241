/*
 * Answers centred alignment for every cell and leaves all other roles to the standard model.
 */
#include "ledger/vipmodel.h"

QVariant VIPModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QStandardItemModel::data(index, role);
}
