#pragma once
// The operation-log viewer: the rows of table `operator` in a date-time range.
#include <QMainWindow>

namespace Ui { class rizhi; }

class rizhi : public QMainWindow {
    Q_OBJECT
public:
    explicit rizhi(QWidget *parent = nullptr);
    ~rizhi() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::rizhi *ui;
};
