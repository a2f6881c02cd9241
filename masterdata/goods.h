#pragma once
// The goods window: the goods master list (table `food_info`) with entry
// fields, in-grid editing, search, save, delete of unused goods, export,
// import and the price refresh.
#include "common/gridlist.h"

#include <QMainWindow>

namespace Ui { class goods; }
namespace edits { class RowTracker; }
class QTableWidgetItem;

class goods : public QMainWindow {
    Q_OBJECT
public:
    explicit goods(QWidget *parent = nullptr);
    ~goods() override;

    // Refills the list with the goods matching the current keyword.
    void load_list();
    // Whether grid cells were edited since the last load or save.
    bool hasUnsaved() const;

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
    void save();
    void set_keyword(const QString &text);

    Ui::goods *ui;
    gridlist::Filter m_filter;  // keyword condition of the list query
    QString m_keyword;            // the keyword the list shows
    edits::RowTracker *m_rows = nullptr;
};
