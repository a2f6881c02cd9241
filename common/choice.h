#pragma once
// A party or goods item typed into an editable combo box counts only when it
// is one of the box's listed items.
#include <QString>

class QComboBox;
class QWidget;

namespace choice {

// True when `text` (surrounding blanks aside) is exactly one of the box's
// items and not empty.
bool is_listed(const QComboBox *box, const QString &text);

// The same check on the box's current text; a refusal warns
// "请从列表中选择！" under `title`.
bool require_listed(QWidget *parent, const QComboBox *box, const QString &title);
bool require_listed(QWidget *parent, const QComboBox *box, const QString &text, const QString &title);

} // namespace choice
