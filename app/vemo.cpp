/*
 * Builds the main window once in the constructor: it reads the settings row, then the status bar,
 * the home panel and the menu wiring. Every menu action and home-panel button goes to one of two
 * slots, which look up the sender's text in a dispatch table (menu_entries or panel_entries) and
 * open the matching window, so a button or action does something only if its text matches an
 * entry. The category buttons start without a parent and enter the document frame only when a side
 * button places one. Closing the main window first closes the windows it owns, newest first, then
 * asks about saves the server has not confirmed.
 */
#include "app/vemo.h"
#include "ui_vemo.h"

#include "sql/dbconfig.h"
#include "app/dispatch.h"
#include "common/oplog.h"
#include "process/process.h"
#include "common/settings.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "process/dialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Shared by every tool button through dress_tool_button; kPushStyle below gives the three report
// push buttons the same look.
const char *const kToolStyle =
    "QToolButton{background-color: rgb(255, 255, 255); color: rgb(30, 119, 197); border-radius:10px;"
    " border:2px groove white; border-style: outset;}"
    "QToolButton:hover{background-color: rgb(85, 170, 255); color: rgb(255, 255, 255);}"
    "QToolButton:pressed{background-color: rgb(85, 170, 255); border-style: inset;}";

const char *const kPushStyle =
    "QPushButton{background-color: rgb(255, 255, 255); color: rgb(30, 119, 197); border-radius:10px;"
    " border:2px groove white; border-style: outset;}"
    "QPushButton:hover{background-color: rgb(85, 170, 255); color: rgb(255, 255, 255);}"
    "QPushButton:pressed{background-color: rgb(85, 170, 255); border-style: inset;}";

} // namespace

vemo::vemo(QWidget *parent) : QMainWindow(parent), ui(new Ui::vemo)
{
    ui->setupUi(this);
    // The settings row, with the status bar's message, is read once; a row
    // that cannot be read is said after the window is built.
    QString error, message;
    const bool settingsRead = load_settings(&error, &message);
    build_status_bar(message);
    build_home_panel();
    // The menu actions and "员工资料" go to the dispatcher; the other actions
    // of the form stand in no menu and open nothing.
    for (QAction *menuAction : ui->menubar->actions()) {
        // Only actions directly inside a top-level menu are wired: separators and submenu entries
        // are skipped, and the actions inside a nested submenu are not visited.
        QMenu *menu = menuAction->menu();
        if (!menu)
            continue;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && !a->menu())
                connect(a, &QAction::triggered, this, &vemo::action_all_clicked);
    }
    // findChildren searches the whole object tree, so this action is found wherever the form puts
    // it, menu or not.
    for (QAction *a : findChildren<QAction *>())
        if (a->text() == QStringLiteral("员工资料"))
            connect(a, &QAction::triggered, this, &vemo::action_all_clicked);
    // Shown only after the window is built, so the warning has the finished window as its parent.
    if (!settingsRead)
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("读取系统设置失败，日期偏移等设置未生效，请重新登录：%1").arg(error));
    setWindowTitle(QStringLiteral("Tovan进销存系统"));
}

vemo::~vemo()
{
    // Operation-log rows that met another workstation's write lock, and had
    // no later row to go with, are not lost when the program ends.
    write_kept_operations();
    // A placed category button has frame_2 as its parent and is deleted with it; one never placed
    // has no parent and is deleted only here. The null check covers entries never filled.
    for (QToolButton *b : m_categoryButtons)
        if (b && !b->parent())
            delete b;
    delete ui;
}

void vemo::build_status_bar(const QString &message)
{
    // With company "A", user "B" and support "S", the text is 25 spaces, "A[B]", 11 spaces,
    // "技术支持：[S]", 11 spaces, then the settings message.
    const QString text = QString(25, QLatin1Char(' '))
        + QStringLiteral("%1[%2]").arg(g_company_name, g_user_name)
        + QString(11, QLatin1Char(' '))
        + QStringLiteral("技术支持：[%1]").arg(db_config().support)
        + QString(11, QLatin1Char(' ')) + message;
    m_status = new QLabel(text, this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    ui->statusbar->addWidget(m_status, 0);
}

void vemo::dress_tool_button(QToolButton *b, const QString &text, const QString &icon, bool textUnderIcon)
{
    // The icon is 48×48 either way: 64×88 leaves 40 px below the icon for the text, and 108×48
    // leaves 60 px beside it.
    if (textUnderIcon)
        b->setFixedSize(64, 88);
    else
        b->setFixedSize(108, 48);
    b->setStyleSheet(QLatin1String(kToolStyle));
    b->setToolButtonStyle(textUnderIcon ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setText(text);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(48, 48));
}

QToolButton *vemo::make_tool_button(QWidget *area, const QString &text, const QString &icon,
                                    bool textUnderIcon, const QPoint &pos)
{
    auto *b = new QToolButton(area);
    dress_tool_button(b, text, icon, textUnderIcon);
    b->move(pos);
    b->show();
    // Every button made here goes to button_all_clicked, so its text is its key in panel_entries.
    connect(b, &QToolButton::clicked, this, &vemo::button_all_clicked);
    return b;
}

void vemo::build_home_panel()
{
    // Only the three document buttons are kept, because on_pushButton_8_clicked shows them again
    // after a category hid them. The frame_3 buttons are never hidden, since hide_document_area
    // touches frame_2 only.
    m_documentButtons[0] = make_tool_button(ui->frame_2, QStringLiteral("盈亏登记"), QStringLiteral(":/icon/fapiao.png"), true, {100, 150});
    m_documentButtons[1] = make_tool_button(ui->frame_2, QStringLiteral("采购单据"), QStringLiteral(":/icon/genzong.png"), true, {330, 150});
    m_documentButtons[2] = make_tool_button(ui->frame_2, QStringLiteral("送货单据"), QStringLiteral(":/icon/zijin.png"), true, {550, 150});
    make_tool_button(ui->frame_3, QStringLiteral("客户档案"), QStringLiteral(":/icon/kehu.png"), false, {100, 25});
    make_tool_button(ui->frame_3, QStringLiteral("供应商"), QStringLiteral(":/icon/gongyishang.png"), false, {250, 25});
    make_tool_button(ui->frame_3, QStringLiteral("用户管理"), QStringLiteral(":/icon/yuangong.png"), false, {400, 25});
    make_tool_button(ui->frame_3, QStringLiteral("商品明细"), QStringLiteral(":/icon/fenlei.png"), false, {550, 25});

    const QPoint reportPos[3] = {{200, 30}, {300, 30}, {420, 30}};
    QPushButton *reports[3] = {ui->pushButton_11, ui->pushButton_13, ui->pushButton_15};
    for (int i = 0; i < 3; ++i) {
        reports[i]->setStyleSheet(QLatin1String(kPushStyle));
        reports[i]->setIcon(QIcon(QStringLiteral(":/icon/tools1.png")));
        reports[i]->move(reportPos[i]);
        // The report buttons keep the form's texts, which are their keys in panel_entries.
        connect(reports[i], &QPushButton::clicked, this, &vemo::button_all_clicked);
    }
    ui->label_7->move(20, 30);

    const QString categoryIcons[3] = {QStringLiteral(":/icon/huikuan.png"), QStringLiteral(":/icon/yingshou.png"),
                                      QStringLiteral(":/icon/shenhe.png")};
    const QString categoryTexts[3] = {QStringLiteral("采购单据"), QStringLiteral("送货单据"), QStringLiteral("盈亏登记")};
    for (int i = 0; i < 3; ++i) {
        // Same order as on_pushButton_clicked, _2 and _3 pass to show_category.
        m_categoryButtons[i] = new QToolButton;
        m_categoryButtons[i]->setIcon(QIcon(categoryIcons[i]));
        m_categoryButtons[i]->setText(categoryTexts[i]);
        connect(m_categoryButtons[i], &QToolButton::clicked, this, &vemo::button_all_clicked);
    }

    for (QLabel *l : {ui->label_2, ui->label_3, ui->label_4, ui->label_5, ui->label_6, ui->label_8, ui->label_9})
        l->hide();
}

void vemo::hide_document_area()
{
    // Hides the document buttons and any category button placed before, so frame_2 shows only one
    // category at a time.
    for (QToolButton *b : ui->frame_2->findChildren<QToolButton *>())
        b->hide();
    for (QLabel *l : ui->frame_2->findChildren<QLabel *>())
        l->hide();
}

void vemo::show_category(QToolButton *button, const QString &text, const QString &icon)
{
    hide_document_area();
    button->move(300, 150);
    // Reparenting a widget hides it in Qt, so show() must follow; the position set before is kept.
    button->setParent(ui->frame_2);
    // The button was made bare in build_home_panel, so it is styled only when it is placed.
    dress_tool_button(button, text, icon, true);
    button->show();
}

void vemo::on_pushButton_clicked()
{
    show_category(m_categoryButtons[0], QStringLiteral("采购单据"), QStringLiteral(":/icon/huikuan.png"));
}

void vemo::on_pushButton_2_clicked()
{
    show_category(m_categoryButtons[1], QStringLiteral("送货单据"), QStringLiteral(":/icon/yingshou.png"));
}

void vemo::on_pushButton_3_clicked()
{
    show_category(m_categoryButtons[2], QStringLiteral("盈亏登记"), QStringLiteral(":/icon/shenhe.png"));
}

void vemo::on_pushButton_8_clicked()
{
    hide_document_area();
    // Undoes show_category: the placed category button is hidden and the three document buttons
    // come back.
    for (QToolButton *b : m_documentButtons)
        b->show();
}

void vemo::action_all_clicked()
{
    auto *action = qobject_cast<QAction *>(sender());
    // Returns silently when the sender is not an action or its text has no entry.
    if (!action)
        return;
    const DispatchEntry *entry = find_entry(menu_entries(), action->text());
    if (!entry)
        return;
    // Help is opened here rather than by open_entry, since the launcher is this window's own
    // method.
    if (entry->mode == ShowMode::Help) {
        open_help();
        return;
    }
    open_entry(*entry, this);
}

void vemo::button_all_clicked()
{
    // QAbstractButton covers both the QToolButtons and the report QPushButtons.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!button)
        return;
    if (const DispatchEntry *entry = find_entry(panel_entries(), button->text()))
        open_entry(*entry, this);
}

bool vemo::close_opened_windows()
{
    // children() lists in creation order, so walking backwards closes the newest window first; the
    // list is a copy, so closing a child does not disturb the loop. Hidden windows are not asked.
    const QObjectList owned = children();
    for (int i = owned.size() - 1; i >= 0; --i) {
        auto *w = qobject_cast<QWidget *>(owned.at(i));
        if (w && w->isWindow() && w->isVisible() && !w->close())
            return false;
    }
    return true;
}

void vemo::closeEvent(QCloseEvent *event)
{
    // The windows are closed first, so one kept open for its edits stops the close before the
    // unsettled-saves question; ignore() keeps the main window open.
    if (!close_opened_windows() || !may_end_with_unsettled_saves()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool vemo::may_end_with_unsettled_saves()
{
    // Asked once more: those the server can tell now are told, not left.
    // (Said as noted only where the file beside system.ini took it.)
    QStringList unkept;
    QString why;
    const QStringList left = sql::settle_at_end(&unkept, &why);
    // When every save is settled, the window closes without asking.
    if (left.isEmpty())
        return true;
    const QString noted = unkept.isEmpty()
        ? QStringLiteral("程序已在本机记下，下次在这台电脑登录时会先向服务器确认，并告诉您结果。")
        : QStringLiteral("其中%1程序没能在本机记下（%2）：退出后程序无法再向服务器确认，请把它记下来，"
                         "之后在窗口中核对是否已经写入。")
              .arg(unkept.join(QStringLiteral("、")), why.endsWith(QStringLiteral("。")) ? why.chopped(1) : why);
    // No is the default button, so Enter keeps the program running.
    return dlg::question(this, QStringLiteral("退出提示"),
                         QStringLiteral("%1在提交时与数据库服务器的连接中断，至今仍无法确认是否已经写入。\n%2\n是否退出？")
                             .arg(left.join(QStringLiteral("、")), noted),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void vemo::open_help()
{
    // The help document is looked up in the current working directory.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("帮助文档.doc"));
    if (!dlg::open_with_desktop(path))
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("请打开程序文件内帮助文档！"));
}
