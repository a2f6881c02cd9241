#include "common/unsaved.h"

#include "process/dialogs.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QCloseEvent>
#include <QWidget>

namespace unsaved {

QString question_text()
{
    return QStringLiteral("有未保存的修改，是否放弃？");
}

QString unsettled_question_text(const QString &what)
{
    return QStringLiteral("上次保存的%1在提交时与数据库服务器的连接中断，现在仍无法确认它是否已经写入。\n"
                          "如果放弃，而上次保存并没有写入，窗口中的这些内容将会丢失；"
                          "服务器恢复后程序会向服务器确认上次的结果，并告诉您它是否已经写入。\n"
                          "是否放弃？")
        .arg(what);
}

bool may_discard(QWidget *parent, const std::function<bool()> &unsaved)
{
    // The window's last save, whose outcome was not known, is settled first
    // when the server answers: the window then shows what is stored. Dropped
    // while the server cannot tell, its outcome is told to the clerk by name
    // once known.
    bool asked = false;
    const auto dropAnyway = [&](const QString &what) {
        asked = true;
        return dlg::question(parent, QStringLiteral("保存提示"), unsettled_question_text(what),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    if (!sql::settle_before_dropping(parent, dropAnyway))
        return false;
    if (asked || !unsaved || !unsaved())
        return true;
    return dlg::question(parent, QStringLiteral("保存提示"), question_text(), QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No)
        == QMessageBox::Yes;
}

bool may_discard(QWidget *parent, bool unsaved)
{
    return may_discard(parent, [unsaved] { return unsaved; });
}

CloseGuard::CloseGuard(QWidget *window, std::function<bool()> isUnsaved)
    : QObject(window), m_window(window), m_unsaved(std::move(isUnsaved))
{
    window->installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !may_discard(m_window, m_unsaved)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void guard_close(QWidget *window, std::function<bool()> isUnsaved)
{
    new CloseGuard(window, std::move(isUnsaved));
}

} // namespace unsaved
