#include "ledger/row_header.h"

#include <QStyleOptionHeader>
#include <QTableView>

RowHeader::RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

QSize RowHeader::sizeHint() const
{
    if (count() == 0)
        return QHeaderView::sizeHint();
    // The widest row number is the last one; a row's mark (appended "*",
    // removed "!") is narrower than any number, and the first row is
    // measured for the height.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = count() - 1;
    option.orientation = Qt::Vertical;
    option.text = QString::number(count());
    QFont bold = font();  // as QHeaderView measures a section
    bold.setBold(true);
    option.fontMetrics = QFontMetrics(bold);
    const QSize widest = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    return widest.expandedTo(sectionSizeFromContents(0));
}

void RowHeader::install(QTableView *view)
{
    const QHeaderView *old = view->verticalHeader();
    auto *header = new RowHeader(view);
    header->setDefaultSectionSize(old->defaultSectionSize());
    header->setMinimumSectionSize(old->minimumSectionSize());
    header->setHighlightSections(old->highlightSections());
    header->setSectionsClickable(old->sectionsClickable());
    header->setVisible(!old->isHidden());
    view->setVerticalHeader(header);  // the view deletes the one before
}
