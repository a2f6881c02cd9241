#pragma once
// Rights editor: the rights of table `power`, ticked for the chosen user and
// stored joined by "," in that user's row of table `user`.
#include <QMainWindow>

namespace Ui { class power_edit; }

class power_edit : public QMainWindow {
    Q_OBJECT
public:
    explicit power_edit(QWidget *parent = nullptr);
    ~power_edit() override;

private slots:
    void on_tableWidget_cellChanged(int row, int column);
    void on_comboBox_currentTextChanged(const QString &text);
    void on_pushButton_clicked();  // 确定

private:
    Ui::power_edit *ui;
};
