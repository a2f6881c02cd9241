#pragma once
// The price a document window proposes for a picked goods item, as one table
// over both sides: the highest quote of the document's party, else the goods
// item's default price of that side, else 0.00 (shown red); the party is the
// fresh document's, or the stored document's that is current (the total row
// current: the last document's). The other side's quotes and documents never
// count.
#include "fixtures.h"

#include <QString>

#include <functional>
#include <memory>

class DocumentWindow;

namespace fixtures {

// One side: delivery notes (customers, customer_price, default sell price)
// or purchase orders (suppliers, purchar_price, default purchase price).
struct ProposalSide {
    std::function<std::unique_ptr<DocumentWindow>()> open;
    QString quotes;       // this side's price list
    QString otherQuotes;  // the other side's
    QString prefix;       // the document numbers' prefix: shd / cgd
    std::function<int(const QString &number, int party, int goods, double quantity, double price)> line;
    std::function<int(const QString &number, int party, int goods, double quantity, double price)> otherLine;
    QString firstParty;   // party 1 as the party box writes it
    // Goods 12 (白菜, 棵) with no default price of this side, only of the other.
    std::function<void()> addGoodsWithoutPrice;
};

// The side of the delivery notes (`deliveryNotes`) or of the purchase orders,
// its price lists and document lines filled in; the window, the first party
// and goods 12 are the suite's to give.
ProposalSide proposal_side(bool deliveryNotes);

// The rows: state ("fresh", "stored" or "total"), the goods picked and the price proposed.
void price_proposal_rows();
// Checks one row on the side's window, the session's fixture holding goods
// 10 (苹果, 斤, default 4.00) and 11 (梨, 个, default 3.00) of this side.
void check_price_proposal(const ProposalSide &side);

} // namespace fixtures
