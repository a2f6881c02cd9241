#pragma once
// Receipt write-off: customers with their delivery notes of a date range, the
// notes of a clicked customer with their days unpaid, and marking ticked notes
// as received (核销) or taking the mark back (撤销).
#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>

namespace Ui { class sell_ispay; }
class QCheckBox;

class sell_ispay : public QMainWindow {
    Q_OBJECT
public:
    explicit sell_ispay(QWidget *parent = nullptr);
    ~sell_ispay() override;

    Ui::sell_ispay *form() const { return ui; }

    void query_customers();
    void query_notes(int customerId);
    // Writes off (or takes back) the ticked notes in one transaction; false when nothing was done.
    bool write_off(bool revoke);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_tableWidget_2_clicked(const QModelIndex &index);
    void select_all_toggled();

private:
    QString statusCondition(const QString &alias) const;
    QStringList tickedNotes() const;

    Ui::sell_ispay *ui;
    QCheckBox *m_selectAll = nullptr;
    int m_customerId = -1;  // the customer whose notes are listed
};
