#pragma once
// The temporary delivery-note window: the delivery-note window whose lines
// carry an extra delivered quantity (已送数, column `ispay`) that counts in the
// line amount, with titled notes and letterhead printing.
#include "sales/extras_note_window.h"

namespace Ui { class sell_linshi; }

class sell_linshi : public ExtrasNoteWindow {
    Q_OBJECT
public:
    explicit sell_linshi(QWidget *parent = nullptr);
    ~sell_linshi() override;

    Ui::sell_linshi *form() const { return ui; }

protected:
    // (quantity + 已送数) × price.
    double lineAmount(double quantity, double price, const QVector<double> &extras) const override;

private:
    Ui::sell_linshi *ui;
};
