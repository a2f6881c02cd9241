#pragma once
// System settings: the company's settings row (table set_other), put into the
// process-wide settings at once when saved.
#include <QMainWindow>

namespace Ui { class baseset; }

class baseset : public QMainWindow {
    Q_OBJECT
public:
    explicit baseset(QWidget *parent = nullptr);
    ~baseset() override;

private slots:
    void on_pushButton_clicked();  // 确定

private:
    // Shows the stored settings; false when they cannot be read (`error` says why).
    bool load(QString *error);

    Ui::baseset *ui;
};
