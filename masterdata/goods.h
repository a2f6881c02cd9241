#pragma once
// The goods window: the goods master list (table `food_info`) with entry
// fields, in-grid editing, search, save, delete of unused goods, export,
// import and the price refresh.
#include "masterdata/masterlist.h"

#include <QMainWindow>

namespace Ui { class goods; }
class QTableWidgetItem;

class goods : public QMainWindow {
    Q_OBJECT
public:
    explicit goods(QWidget *parent = nullptr);
    ~goods() override;

    // Refills the list with the goods matching the current keyword.
    void load_list();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_lineEdit_3_textChanged(const QString &text);
    void on_pushButton_clicked();
    void on_lineEdit_returnPressed();
    void on_lineEdit_2_returnPressed();
    void on_tableWidget_itemChanged(QTableWidgetItem *item);
    void on_checkBox_stateChanged(int state);
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();

private:
    void add();

    Ui::goods *ui;
    masterlist::Filter m_filter;  // keyword condition of the list query
};
