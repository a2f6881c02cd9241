#include "common/unsaved.h"

#include "core/dialogs.h"

#include <QCloseEvent>
#include <QWidget>

namespace unsaved {

QString question_text()
{
    return QStringLiteral("有未保存的修改，是否放弃？");
}

bool may_discard(QWidget *parent, bool unsaved)
{
    if (!unsaved)
        return true;
    return dlg::question(parent, QStringLiteral("保存提示"), question_text(), QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No)
        == QMessageBox::Yes;
}

CloseGuard::CloseGuard(QWidget *window, std::function<bool()> isUnsaved)
    : QObject(window), m_window(window), m_unsaved(std::move(isUnsaved))
{
    window->installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !may_discard(m_window, m_unsaved && m_unsaved())) {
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
