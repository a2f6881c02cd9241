#pragma once
// Print form of a delivery note on the "部队" format: two six-column tables
// side by side on each page, without serial numbers.
#include "print/printform.h"

class printdb4 : public PrintForm {
    Q_OBJECT
public:
    // Reads the lines of the job's note.
    printdb4(QWidget *parent, const print::Job &job);

    print::Sheet sheet() const override;
    void preview() { runPreview(); }
    bool print_direct() { return runPrint(); }
};
