#pragma once
// Print form of a purchase order on the "全联" and "半联" formats: one ruled
// table of numbered line slots per page, with the page total in figures and
// in capital numerals.
#include "print/printform.h"

class printdb2 : public PrintForm {
    Q_OBJECT
public:
    // Reads the lines of the job's order.
    printdb2(QWidget *parent, const print::Job &job);

    print::Sheet sheet() const override;
};
