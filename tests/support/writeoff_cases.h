#pragma once
// The walk through a write-off window that the receipt and the payables
// write-offs share (parties, their documents, 核销, the paid filters, a
// double write-off and one 撤销 taking both back), as one function over a
// case: each suite's fixture rows and what its window shows of them.
#include "fixtures.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class WriteOffWindow;

namespace fixtures {

struct WriteOffCase {
    std::function<std::unique_ptr<WriteOffWindow>()> open;
    QString title;          // the window's title
    QString partyLabel;     // label_3, over the party box
    QString firstParty;     // the party box's first item after the empty one
    QString countHeader;    // the party list's third header
    QString daysHeader;     // the document list's fifth header
    QString table;          // the write-off table
    QString numberColumn;   // its document-number column
    QDate to;               // the end of the date range (invalid: as the window starts)
    // Parties of the range, their names, document counts and amounts (total row last).
    QStringList partyCodes, partyNames, partyCounts, partyAmounts;
    // The documents of party 1: numbers, lines, amounts, days unpaid (an empty total row last).
    QStringList documents, lineCounts, amounts, days;
    // After the first document's write-off today: days unpaid and by whom.
    QStringList daysPaid, paidBy;
    // 已收款: the parties, their amounts and the documents of party 1.
    QStringList paidParties, paidAmounts, paidDocuments;
    // 未收款: the parties, their document counts and the documents of party 1.
    QStringList unpaidParties, unpaidCounts, unpaidDocuments;
    // After every document is ticked and written off (the first one twice).
    QStringList daysAllPaid;
    // After 撤销 of the first document.
    QStringList daysRevoked;
};

// Walks the case's window through the steps above; the answers are the session's.
// A failed check fails the running test (check QTest::currentTestFailed()).
void check_write_off_and_revoke(const WriteOffCase &c, testenv::Answerer &answers);

} // namespace fixtures
