#pragma once
// Print form of a delivery note of the temporary and urgent delivery-note
// windows on the "全联" and "半联" formats: the one-table layout of the
// delivery notes, each line with its extra quantity and extra unit price
// added in, under the letterhead chosen for the print.
#include "print/printform.h"

// The lines of one delivery note with their extras (bound: the note number):
// code, name, quantity + extra quantity twice, unit, price + extra price,
// amount (quantity + extra quantity) × price + extra price × quantity at two
// decimals, and an empty remark. An extra left empty counts as 0.
QString extras_lines_query();

// Makes `letterhead` the issuing company of `job` and of every later print of
// the session (g_company_name): the letterhead lists of the temporary and
// urgent windows offer the company of the last print first. An empty
// letterhead leaves the company as it is.
void use_letterhead(print::Job &job, const QString &letterhead);

class printdb3 : public PrintForm {
    Q_OBJECT
public:
    // Reads the lines of the job's note.
    printdb3(QWidget *parent, const print::Job &job);

    print::Sheet sheet() const override;
};
