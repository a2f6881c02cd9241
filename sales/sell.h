#pragma once
// The delivery-note window: query, enter, save and print delivery notes.
#include "common/document_window.h"

namespace Ui { class sell; }

class sell : public DocumentWindow {
    Q_OBJECT
public:
    explicit sell(QWidget *parent = nullptr);
    ~sell() override;

    Ui::sell *form() const { return ui; }

protected:
    std::unique_ptr<PrintForm> makePrintForm(const QString &format) override;

private:
    Ui::sell *ui;
};
