#pragma once
// Stock gains and losses: one row per goods item and day with a signed
// quantity (above 0 a gain, below 0 a loss), valued at the day's average
// purchase price. Rows are added in the grid, stored rows listed by date
// range and their quantity and remark edited in place; 保存 writes the new
// and changed rows in one transaction; ticked rows are deleted at once. The
// grid is a view over a ListModel: years of rows are one reset of the model,
// not an item object per cell.
#include <QMainWindow>

namespace Ui { class inventory; }
namespace row_tracker { class RowTracker; }
class ListModel;
class QModelIndex;

class inventory : public QMainWindow {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { Date, Code, Name, Unit, Quantity, Price, Amount, Remarks, Input, Id, Tick, ColumnCount };

    explicit inventory(QWidget *parent = nullptr);
    ~inventory() override;

    Ui::inventory *form() const { return ui; }

    // Fills the code, name and unit fields from a goods text ("code-name-unit");
    // false (nothing filled) when the text is blank or holds no "-".
    bool pick_goods(const QString &text);
    // 添加: one unsaved row from the entry fields; false (with "录入格式错误！")
    // when no listed goods item is picked or the quantity is no number or 0.
    bool add_row();
    // 查询: the stored rows of the range, valued at today's view of the day
    // prices. Unsaved rows or edits are given up only when the user agrees.
    bool list_rows();
    // The statement of 查询 (values: the first and last date): each row
    // valued at its day's purchases as they stand now.
    static QString list_statement();
    // 保存: new rows inserted and changed rows updated in one transaction;
    // the grid is emptied after it. On a refused number or a failed write
    // nothing is written and the grid stays.
    bool save_changes();
    // 删除: the ticked rows (stored ones from the table at once).
    void delete_ticked();
    // True when the grid holds a row not saved yet or an edited stored row.
    bool has_unsaved_changes() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButton_5_clicked();
    void on_lineEdit_4_returnPressed();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_3_clicked();
    void on_checkBox_stateChanged(int state);

private:
    // Asks "有未保存的修改，是否放弃？" when there is something unsaved;
    // true when the grid may be given up.
    bool may_discard_changes();
    // A quantity typed in the grid: written with two decimals and the row's
    // amount worked out again; a text that is no number is refused (it stays
    // as typed, and saving refuses it until it is mended).
    void quantity_edited(const QModelIndex &cell);
    void setTotal(double total);
    // A row as messages name it: date, code and name.
    QString rowLabel(int row) const;

    Ui::inventory *ui;
    ListModel *m_model = nullptr;
    row_tracker::RowTracker *m_rows = nullptr;
};
