// The ledgers' and reports' delegate paints every cell as the standard
// delegate does, pixel for pixel: texts of each kind and alignment, colours,
// backgrounds, the selected row and the current cell, and the cells it hands
// to the standard delegate (too narrow, a check box, two lines, dates).
#include "testenv.h"

#include "grids/text_delegate.h"

#include <QHeaderView>
#include <QItemDelegate>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class tst_text_delegate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testenv::watch_messages();
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));  // as the program shows numbers
    }

    void paintsAsTheStandardDelegate()
    {
        QStandardItemModel model(6, 6);
        const QVariantList values{QStringLiteral("2025-12-31"), QStringLiteral("1-城西超市1号"), 1234.5, 13513,
                                  QVariant(), QStringLiteral("备注：一个很长很长很长很长很长很长的备注")};
        const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                            Qt::AlignRight | Qt::AlignVCenter};
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex cell = model.index(r, c);
                model.setData(cell, values.at(c));
                model.setData(cell, int(alignments[r % 3]), Qt::TextAlignmentRole);
                if (r == 1)
                    model.setData(cell, QColor(Qt::red), Qt::ForegroundRole);
                if (r == 2)
                    model.setData(cell, QColor(Qt::yellow), Qt::BackgroundRole);
            }
        model.setData(model.index(3, 4), Qt::Checked, Qt::CheckStateRole);
        model.setData(model.index(4, 4), QStringLiteral("两行\n文字"));
        model.setData(model.index(5, 4), 0.1 + 0.2);
        model.setData(model.index(0, 4), QDate(2025, 12, 31));
        model.setData(model.index(1, 4), QDateTime(QDate(2025, 1, 2), QTime(8, 30)));
        model.setData(model.index(2, 4), -98765.25);
        model.setData(model.index(3, 3), QVariant(QVariant::Double));  // a null amount: no text
        const auto painted = [&](QAbstractItemDelegate *delegate) {
            QTableView view;
            view.setModel(&model);
            view.setItemDelegate(delegate);
            view.setAlternatingRowColors(true);
            view.resize(760, 320);
            for (int c = 0; c < model.columnCount(); ++c)
                view.setColumnWidth(c, c == 1 || c == 4 ? 130 : 100);
            view.show();
            view.selectRow(2);
            view.setCurrentIndex(model.index(4, 1));
            view.setFocus();
            QCoreApplication::processEvents();
            return view.viewport()->grab().toImage();
        };
        const QImage standard = painted(new QItemDelegate);
        const QImage fast = painted(new TextDelegate);
        QCOMPARE(fast.size(), standard.size());
        QVERIFY(fast == standard);
    }
};

TOVAN_TEST_MAIN(tst_text_delegate)
#include "tst_text_delegate.moc"
