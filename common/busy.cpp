/*
 * Picks the progress of an import or export: totals of at most kProgressRows get Silent, whose
 * advance always returns true; larger totals get a dialog.
 */
#include "common/busy.h"

namespace {

class Silent : public dlg::Progress {
public:
    bool advance(int) override { return true; }
};

} // namespace

std::unique_ptr<dlg::Progress> row_progress(QWidget *parent, const QString &what, int total)
{
    if (total <= kProgressRows)
        return std::make_unique<Silent>();
    return dlg::progress(parent, what,
                         QStringLiteral("正在%1… 已完成 %2 / %3 行").arg(what, QStringLiteral("%1"), QStringLiteral("%2")),
                         total);
}
