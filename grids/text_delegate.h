#pragma once
// The standard delegate of the ledgers and reports, painting a text cell as
// it does, with each text laid out once and kept: a repaint of a grid (after
// a query, a save, a scroll) then draws glyphs already placed instead of
// laying out every text twice. Cells with a check box or an icon, being
// edited, holding a date or time, of more than one line or too narrow for
// their text are painted by the standard delegate itself.
#include <QFont>
#include <QHash>
#include <QItemDelegate>
#include <QStaticText>

// Texts laid out for painting in one font, kept for the paints after (a few
// thousand at most: then laid out anew).
class LaidOutTexts {
public:
    const QStaticText &of(const QString &text, const QFont &font);

private:
    QHash<QString, QStaticText> m_kept;
    QFont m_font;  // the font of the texts kept
};

class TextDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable LaidOutTexts m_laidOut;
};
