#pragma once
// Change password: the logged-in user replaces the password of his own account.
#include <QMainWindow>

namespace Ui { class pwd_update; }

class pwd_update : public QMainWindow {
    Q_OBJECT
public:
    explicit pwd_update(QWidget *parent = nullptr);
    ~pwd_update() override;

private slots:
    void on_pushButton_clicked();    // 确认
    void on_pushButton_2_clicked();  // 取消

private:
    Ui::pwd_update *ui;
};
