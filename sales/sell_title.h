#pragma once
// Delivery-note titles: the list of titles per customer code and note
// sequence number (table `sell_title`), added from the entry fields, edited
// in the grid, saved and deleted.
#include <QMainWindow>

namespace Ui { class sell_title; }
namespace row_tracker { class RowTracker; }

class sell_title : public QMainWindow {
    Q_OBJECT
public:
    explicit sell_title(QWidget *parent = nullptr);
    ~sell_title() override;

    Ui::sell_title *form() const { return ui; }

    // Fills the grid from the table, by customer code and sequence number;
    // titles that cannot be read leave it blank, said when `say`, and false.
    bool load_titles(bool say = true);
    // Appends an unsaved row from the entry fields; false when refused.
    bool add_row();
    // Writes the new and edited rows; false when nothing was written.
    bool save();
    // Deletes the ticked rows.
    void delete_ticked();
    bool hasUnsaved() const;

private slots:
    void on_pushButton_clicked();    // 添加
    void on_pushButton_2_clicked();  // 保存
    void on_pushButton_3_clicked();  // 删除

private:
    Ui::sell_title *ui;
    row_tracker::RowTracker *m_rows = nullptr;
};
