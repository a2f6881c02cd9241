/*
 * Shared data-driven cases for the price a document window proposes, run for either delivery notes
 * or purchase orders. proposal_side fills a ProposalSide with this side's and the other side's
 * price lists and line helpers. price_proposal_rows declares the QTest table. check_price_proposal
 * stores quotes and a document, opens the side's window and checks the proposed price for each
 * row.
 */
#include "proposal_cases.h"
#include "fixtures.h"

#include "documents/document_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace fixtures {

ProposalSide proposal_side(bool deliveryNotes)
{
    using Line = std::function<int(const QString &, int, int, double, double)>;
    const Line notes = [](const QString &n, int party, int goods, double q, double p) {
        return add_sell_line(n, QStringLiteral("2026-03-05"), party, goods, q, p);
    };
    const Line orders = [](const QString &n, int party, int goods, double q, double p) {
        return add_purchar_line(n, QStringLiteral("2026-03-05"), party, goods, q, p);
    };
    const QString customers = QStringLiteral("customer_price"), suppliers = QStringLiteral("purchar_price");
    ProposalSide side;
    // Each field and its other counterpart are swapped together, so a test on one side always
    // seeds the opposite side's list and lines as noise.
    side.quotes = deliveryNotes ? customers : suppliers;
    side.otherQuotes = deliveryNotes ? suppliers : customers;
    side.prefix = deliveryNotes ? QStringLiteral("shd") : QStringLiteral("cgd");
    side.line = deliveryNotes ? notes : orders;
    side.otherLine = deliveryNotes ? orders : notes;
    return side;
}

void price_proposal_rows()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("price");
    // Party 1 quotes 5.5 and 7.25 on goods 10, so 7.25 is proposed. It has no quote on 11 or 12 on
    // this side, and the other side's 99 quotes on those goods are ignored.
    QTest::newRow("highest of several quotes") << "fresh" << "10-苹果-斤" << "7.25";
    QTest::newRow("no quote: default price") << "fresh" << "11-梨-个" << "3.00";
    QTest::newRow("no quote, no default price") << "fresh" << "12-白菜-棵" << "0.00";
    QTest::newRow("stored document of party 2") << "stored" << "11-梨-个" << "2.50";
    // With the total row current, goods 10 shows its default 4.00, not party 2's 9.0 quote or
    // party 1's 7.25.
    QTest::newRow("total row current") << "total" << "10-苹果-斤" << "4.00";
}

void check_price_proposal(const ProposalSide &side)
{
    QFETCH(QString, state);
    QFETCH(QString, goods);
    QFETCH(QString, price);
    side.addGoodsWithoutPrice();
    add_quote(side.quotes, 1, 10, 5.5);
    add_quote(side.quotes, 1, 10, 7.25);
    add_quote(side.quotes, 2, 11, 2.5);
    add_quote(side.quotes, 2, 10, 9.0);
    // The other side's quotes and documents do not count.
    add_quote(side.otherQuotes, 1, 11, 99);
    add_quote(side.otherQuotes, 1, 12, 99);
    side.otherLine(QString(), 1, 11, 3, 99);
    side.line(side.prefix + QStringLiteral("20260305-2-1"), 2, 10, 3, 2);
    const std::unique_ptr<DocumentWindow> owned = side.open();
    DocumentWindow *w = owned.get();
    if (state == "fresh") {
        w->findChild<QComboBox *>(QStringLiteral("comboBox_2"))->setEditText(side.firstParty);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("pushButton_4")), Qt::LeftButton);
    } else {
        w->queryNotes();
        QTableView *documents = w->findChild<QTableView *>(QStringLiteral("tableWidget_2"));
        // The list holds this side's one stored document and the total row; the other side's line
        // adds no row.
        QCOMPARE(documents->model()->rowCount(), 2);
        documents->setCurrentIndex(documents->model()->index(state == "stored" ? 0 : 1, 0));
    }
    const auto field = [w](const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name))->text(); };
    QVERIFY(w->pickGoods(goods));
    QCOMPARE(field("lineEdit_6"), price);
    QCOMPARE(field("lineEdit_5"), goods.section('-', 0, 0));
    QCOMPARE(field("lineEdit"), goods.section('-', 1, 1));
    QCOMPARE(field("lineEdit_2"), goods.section('-', 2, 2));
    w->findChild<QLineEdit *>(QStringLiteral("lineEdit_3"))->setText(QStringLiteral("2"));
    w->addLine();
    QTableView *t = list_view(w);
    const int priceColumn = w->lineColumn(DocumentWindow::LineRole::Price);
    QCOMPARE(cell(t, 0, priceColumn), price);
    // A proposed 0.00 is drawn red in the added line, and any other price black.
    QCOMPARE(text_colour(t, 0, priceColumn), QColor(price == "0.00" ? Qt::red : Qt::black));
}

} // namespace fixtures
