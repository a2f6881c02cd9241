#pragma once
// A standard item model that shows every cell centred.
#include <QStandardItemModel>

class VIPModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
