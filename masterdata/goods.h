#pragma once
// The goods window: the goods master list (table `food_info`) with entry
// fields, in-grid editing, search, save, delete of unused goods, export,
// import and the price refresh. The list is a view over a ListModel: tens of
// thousands of goods are one reset of the model, not a cell object each.
#include "grids/grid_window.h"

#include <QMainWindow>

#include <memory>

namespace Ui { class goods; }
namespace csv { struct ImportSpec; }
namespace row_tracker { class RowTracker; }
class KeptList;
class ListModel;
class QModelIndex;

class goods : public QMainWindow {
    Q_OBJECT
public:
    explicit goods(QWidget *parent = nullptr);
    ~goods() override;

    // Refills the list with the goods matching the current keyword: the list
    // statement with its keyword condition, worked out on the whole list
    // kept from the last read while the goods table is unchanged. A list
    // that cannot be read is said (when `say`) and false.
    bool load_list(bool say = true);
    // Whether grid cells were edited since the last load or save.
    bool hasUnsaved() const;

    // The list's keyword condition: the keyword anywhere in the code digits
    // followed by the name; none for an empty keyword.
    static grid_window::Filter keyword_filter(const QString &keyword);
    // The list statement with `filter` appended (its values bound).
    static QString list_statement(const grid_window::Filter &filter);
    // The statement ordering the units and categories for their boxes: the
    // unit of each of `units` rows, then the category of each of
    // `categories` rows, their row ids bound.
    static QString choices_statement(int units, int categories);
    // What its import inserts: code, name, unit, selling and purchase price
    // and category of each goods item.
    static csv::ImportSpec import_spec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_lineEdit_3_textChanged(const QString &text);
    void on_pushButton_clicked();
    void on_lineEdit_returnPressed();
    void on_lineEdit_2_returnPressed();
    void on_checkBox_stateChanged(int state);
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();

private:
    // The cell check of an edited list cell.
    void cellEdited(const QModelIndex &cell);
    void add();
    void save();
    void set_keyword(const QString &text);
    // The unit and category boxes' items: the existing units and categories.
    void fill_choices();

    Ui::goods *ui;
    QString m_keyword;  // the keyword the list shows
    ListModel *m_model = nullptr;
    std::unique_ptr<KeptList> m_all;  // every goods item, as last read
    row_tracker::RowTracker *m_rows = nullptr;
};
