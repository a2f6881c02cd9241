#pragma once
// Print form of a delivery note on the "全联" and "半联" formats: one ruled
// table of numbered line slots per page.
#include "print/printform.h"

class printdb1 : public PrintForm {
    Q_OBJECT
public:
    // Reads the lines of the job's note.
    printdb1(QWidget *parent, const print::Job &job);

    print::Sheet sheet() const override;
    void preview() { runPreview(); }
    bool print_direct() { return runPrint(); }
};
