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
    void load();

    Ui::baseset *ui;
};
