/*
 * Checks that the text of an editable combo box is exactly one of its items, case included, and
 * warns when it is not; the require_listed without `text` checks the box's current text.
 */
#include "common/choice.h"

#include "process/dialogs.h"

#include <QComboBox>

namespace choice {

bool is_listed(const QComboBox *box, const QString &text)
{
    const Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    const QString t = text.trimmed();
    // Text that is empty once trimmed never counts; the untrimmed text is tried as well, so an
    // item stored with surrounding blanks still matches.
    return !t.isEmpty() && (box->findText(t, exact) >= 0 || box->findText(text, exact) >= 0);
}

bool require_listed(QWidget *parent, const QComboBox *box, const QString &text, const QString &title)
{
    if (is_listed(box, text))
        return true;
    dlg::warning(parent, title, QStringLiteral("请从列表中选择！"));
    return false;
}

bool require_listed(QWidget *parent, const QComboBox *box, const QString &title)
{
    return require_listed(parent, box, box->currentText(), title);
}

} // namespace choice
