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
