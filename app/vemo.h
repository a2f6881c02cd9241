#pragma once
// The main window: menus, home panel, status bar; every working window opens from here.
#include <QMainWindow>

namespace Ui { class vemo; }
class QToolButton;
class QLabel;

class vemo : public QMainWindow {
    Q_OBJECT
public:
    explicit vemo(QWidget *parent = nullptr);
    ~vemo() override;

    // The status-bar label (its text names the company and the user).
    QLabel *status_label() const { return m_status; }
    // The help launcher of the menu entry "帮助文档".
    void open_help();
    // Closes every window opened from here, the newest first, each asking
    // about its unsaved edits as when closed by itself; false (and the rest
    // left open) as soon as one is kept open.
    bool close_opened_windows();
    // With saves whose outcome is still not known, whether the clerk ends all the same.
    bool may_end_with_unsettled_saves();

public slots:
    void action_all_clicked();
    void button_all_clicked();

protected:
    // The program ends with the main window: its windows close first, and
    // one kept open for its unsaved edits keeps the main window open too.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_8_clicked();

private:
    void build_status_bar(const QString &message);
    void build_home_panel();
    void show_category(QToolButton *button, const QString &text, const QString &icon);
    void hide_document_area();
    void dress_tool_button(QToolButton *b, const QString &text, const QString &icon, bool textUnderIcon);
    QToolButton *make_tool_button(QWidget *area, const QString &text, const QString &icon,
                                  bool textUnderIcon, const QPoint &pos);

    Ui::vemo *ui;
    QLabel *m_status = nullptr;
    QToolButton *m_documentButtons[3] = {};  // 盈亏登记, 采购单据, 送货单据
    QToolButton *m_categoryButtons[3] = {};  // 采购单据, 送货单据, 盈亏登记 (no parent until placed)
};
