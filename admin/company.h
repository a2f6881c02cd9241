#pragma once
// Delivery-note letterheads: the issuing-company names of table `company`
// offered when temporary and urgent delivery notes are printed.
#include <QMainWindow>

namespace Ui { class company; }

class company : public QMainWindow {
    Q_OBJECT
public:
    explicit company(QWidget *parent = nullptr);
    ~company() override;

private slots:
    void on_pushButton_clicked();    // 添加
    void on_pushButton_2_clicked();  // 删除

private:
    // The letterheads read into the grid; false (the grid as it was) when they
    // cannot be read, `error` saying why.
    bool load(QString *error);

    Ui::company *ui;
};
