#pragma once
// The goods price refresh: default prices of every goods item recomputed from
// the documents.
#include <QString>

// In one transaction: the selling price becomes the highest price of the
// goods item's latest delivery day, the purchase price the lowest price of its
// latest purchase day (goods without such lines keep theirs); then goods whose
// selling price is still 0 and whose purchase price is not get the purchase
// price times (1 + markup). On failure nothing changes and `error` says why.
bool refresh_goods_prices(double markup, QString *error = nullptr);
