#pragma once
// What the purchase-order window and the temporary purchase-order window
// share: the document window on table `purchar` with "cgd" numbering, the
// suppliers and their purchase prices (the highest quote proposed, else the
// goods' default purchase price), and the purchase-order print form on
// both formats.
#include "documents/document_window.h"

class PurchaseOrderWindow : public DocumentWindow {
    Q_OBJECT
public:
    // The operations under the names the purchase-order windows give them.
    void queryOrders() { queryNotes(); }
    void newOrder() { newNote(); }
    void loadGoodsBySupplier(int supplierId) { loadGoodsByRecency(supplierId); }

protected:
    PurchaseOrderWindow(const QString &title, QWidget *parent);
    std::unique_ptr<PrintForm> makePrintForm(const print::Job &job) override;
};
