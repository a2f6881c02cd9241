#pragma once
// The row numbers down the side of a ledger or tracking grid. Their width is
// that of the widest number, the last row's, measured alone: QHeaderView
// measures the first and the last hundred rows instead, at every change of
// the rows (a query of a year, an audit), which took a few milliseconds.
#include <QHeaderView>

class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // Puts a row header on `view` (in place of the one it has).
    static void install(class QTableView *view);
};
