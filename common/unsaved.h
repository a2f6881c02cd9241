#pragma once
// The question every window asks before it drops unsaved edits (closing,
// loading another document or list, starting a new one, querying again).
#include <QObject>
#include <functional>

class QWidget;

namespace unsaved {

// The question's text.
QString question_text();

// True when nothing unsaved would be lost (`unsaved` false) or the user
// chose to discard it; false when the user chose to keep it.
bool may_discard(QWidget *parent, bool unsaved);

// Asks before `window` closes while `isUnsaved` holds; a No keeps it open
// exactly as it is. Owned by the window.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    CloseGuard(QWidget *window, std::function<bool()> isUnsaved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<bool()> m_unsaved;
};

// Installs a CloseGuard on `window`.
void guard_close(QWidget *window, std::function<bool()> isUnsaved);

} // namespace unsaved
