#pragma once
// Print form of a delivery note on the "部队" format: two six-column tables
// side by side on each page, without serial numbers.
#include "common/printform.h"

class printdb4 : public PrintForm {
    Q_OBJECT
public:
    // Reads the lines of note g_print_no.
    explicit printdb4(QWidget *parent = nullptr);

    print::Sheet sheet() const override;
    void showPreview() { runPreview(); }
    bool printDirect() { return runPrint(); }
    void preview() { showPreview(); }
    bool print_direct() { return printDirect(); }
};
