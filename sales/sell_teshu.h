#pragma once
// The urgent delivery-note window: the delivery-note window whose lines carry
// two extras, 已送1 (an extra quantity, column `ispay`) and 已送2 (an extra
// price per unit, column `price_add`), of which one must be 0; its 调整 box
// raises or takes back the extras of a customer's lines over a date range.
#include "sales/extras_note_window.h"

#include <QDate>

namespace Ui { class sell_teshu; }
namespace sql { struct Save; }

// What an adjustment raises: the extra price per unit by ratio × price on
// lines without an extra quantity, or the extra quantity by ratio × quantity
// on lines without an extra price. An empty extra counts as 0.
enum class Adjustment { Price, Quantity };

// Adds `ratio` (negative: takes back) times the price or quantity to the
// extra of every line of `customer` dated `from` to `to` that qualifies, in
// one transaction; the extras keep four decimals. `lines` gets the number of
// lines changed. False, with `error`, when it failed (nothing changed). With
// `save`, one whose commit's outcome cannot be learnt stays unsettled with it.
bool adjust_extras(Adjustment what, double ratio, int customer, const QDate &from, const QDate &to, int *lines,
                   QString *error, sql::Save *save = nullptr);

class sell_teshu : public ExtrasNoteWindow {
    Q_OBJECT
public:
    explicit sell_teshu(QWidget *parent = nullptr);
    ~sell_teshu() override;

    Ui::sell_teshu *form() const { return ui; }

    // 确定 (undo false) and 撤销 (undo true) of the 调整 box. True when lines were changed.
    bool adjust(bool undo);

protected:
    // (quantity + 已送1) × price + 已送2 × quantity.
    double lineAmount(double quantity, double price, const QVector<double> &extras) const override;
    // An edit that leaves both extras non-zero is refused (the line stays as typed).
    bool acceptLineEdit(int row) override;
    // No line with both extras non-zero is saved.
    bool acceptLines() override;

private slots:
    void on_pushButton_9_clicked();
    void on_pushButton_10_clicked();

private:
    // Whether both extras of a grid line are non-zero.
    bool bothExtras(int row) const;

    Ui::sell_teshu *ui;
    // The last 调整 or its 撤销, whose outcome was not known, was found stored
    // since (its words): the next one is made again only when the clerk says so.
    QString m_adjustStored;
};
