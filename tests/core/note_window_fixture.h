#pragma once
// What the tests of a lost, refused, stalled or restarted server share: a
// delivery-note window driven as the user does, holding unsaved lines.
#include "fixtures.h"
#include "testenv.h"

#include "sales/sell.h"
#include "ui_sell.h"

#include <QTest>

#include <memory>

namespace note_window {

// A fresh note for `customer` started with 新增.
inline void start_note(sell *w, const QString &customer)
{
    w->form()->comboBox_2->setEditText(customer);
    QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
}

// A line of `goods` entered with its proposed price; false when the goods
// item could not be picked.
inline bool enter_line(sell *w, const QString &goods, const QString &quantity)
{
    if (!w->pickGoods(goods))
        return false;
    w->form()->lineEdit_3->setText(quantity);
    w->add_line();
    return true;
}

// The company the note-window tests start from: customers 1-东方超市 and
// 2-西城食堂, goods 10-苹果-斤 (4.00) and 11-梨-个 (3.00, quoted 7.50 to
// customer 1), and one note of customer 1 dated 2026-03-05.
inline void add_company_rows()
{
    fixtures::add_customer(1, QStringLiteral("东方超市"));
    fixtures::add_customer(2, QStringLiteral("西城食堂"));
    fixtures::add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
    fixtures::add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 3.0);
    fixtures::add_quote(QStringLiteral("customer_price"), 1, 11, 7.5);
    fixtures::add_sell_line(QStringLiteral("shd20260305-1-1"), QStringLiteral("2026-03-05"), 1, 10, 1, 4);
}

// The stored lines of a note.
inline int lines(const QString &number)
{
    return fixtures::count(QStringLiteral("select count(*) from sell where sell_no=?"), {number});
}

// The window after a note of customer 1 (1-东方超市) was saved, so that
// everything the tests do was prepared once already (the price proposal, the
// save, the note list), holding a second fresh note of customer 1
// (shd20260305-1-3 when one note of the day was stored before) with one
// unsaved line of goods 10 (10-苹果-斤), quantity 2. Null when that fails.
inline std::unique_ptr<sell> with_unsaved_line(testenv::Answerer &answers)
{
    auto w = std::make_unique<sell>(nullptr);
    start_note(w.get(), QStringLiteral("1-东方超市"));
    if (!enter_line(w.get(), QStringLiteral("10-苹果-斤"), QStringLiteral("5")) || !w->save())
        return nullptr;
    start_note(w.get(), QStringLiteral("1-东方超市"));
    if (!enter_line(w.get(), QStringLiteral("10-苹果-斤"), QStringLiteral("2")))
        return nullptr;
    answers.clear();
    return w;
}

} // namespace note_window
