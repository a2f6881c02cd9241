#pragma once
// The question every window asks before it drops unsaved edits (closing,
// loading another document or list, starting a new one, querying again).
#include <QObject>
#include <functional>

class QWidget;

namespace unsaved {

// The question's text.
QString question_text();

// The question asked instead while the window's last save, `what` in the
// clerk's words, has an outcome that is not known yet.
QString unsettled_question_text(const QString &what);

// True when nothing unsaved would be lost (`unsaved` answers false) or the
// user chose to discard it; false when the user chose to keep it. While the
// window's (`parent`'s) last save has an outcome that is not known, it is
// settled first when the server answers (the window then shows what is
// stored, and `unsaved` is asked after); when the server cannot tell yet,
// the question says so in words of its own.
bool may_discard(QWidget *parent, const std::function<bool()> &unsaved);
// The same, with whether anything is unsaved told at once.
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

// Installs a CloseGuard on `window`. With no `isUnsaved` (a window that
// keeps no edits unsaved) it asks only while the window's last save has an
// outcome that is not known.
void guard_close(QWidget *window, std::function<bool()> isUnsaved = {});

} // namespace unsaved
