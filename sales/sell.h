#pragma once
// The delivery-note window: query, enter, save and print delivery notes.
#include "documents/document_window.h"

namespace Ui { class sell; }

class sell : public DocumentWindow {
    Q_OBJECT
public:
    explicit sell(QWidget *parent = nullptr);
    ~sell() override;

    Ui::sell *form() const { return ui; }

    // The operations under the names the delivery-note window gives them.
    void query_notes() { queryNotes(); }
    void new_note() { newNote(); }
    void add_line() { addLine(); }
    void load_goods_by_recency(int customerId) { loadGoodsByRecency(customerId); }

protected:
    std::unique_ptr<PrintForm> makePrintForm(const print::Job &job) override;

private:
    Ui::sell *ui;
};
