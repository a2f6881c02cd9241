#include "grids/text_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// The texts kept at most (a few screens of distinct texts); then laid out anew.
constexpr int kKept = 2000;

// A value as the standard delegate shows it; false for a kind of value left
// to the standard delegate itself (dates and times, in the system's words).
bool textOf(const QVariant &value, const QLocale &locale, QString *text)
{
    if (!value.isValid() || value.isNull())
        return true;  // (no text, whatever its kind)
    switch (value.userType()) {
    case QMetaType::Double:
        *text = locale.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        *text = locale.toString(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        *text = locale.toString(value.toULongLong());
        return true;
    case QMetaType::QString:
        *text = value.toString();
        return true;
    default:
        return false;
    }
}

} // namespace

const QStaticText &LaidOutTexts::of(const QString &text, const QFont &font)
{
    if (font != m_font || m_kept.size() >= kKept) {
        m_kept.clear();
        m_font = font;
    }
    auto it = m_kept.find(text);
    if (it == m_kept.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        it = m_kept.insert(text, laid);
    }
    return *it;
}

void TextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // (Word wrap is no reason to leave a cell to the standard delegate: a
    // text that fits its cell wraps nowhere, and one that does not is left.)
    const bool plain = !(option.state & QStyle::State_Editing) && !index.data(Qt::CheckStateRole).isValid()
                       && !index.data(Qt::DecorationRole).isValid()
                       && painter->transform().type() <= QTransform::TxTranslate;
    if (!plain) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem opt = setOptions(index, option);
    const QVariant value = index.data(Qt::DisplayRole);
    QString text;
    if (!textOf(value, opt.locale, &text) || text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator)) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect box = opt.rect;
    const QRect textBox = box.adjusted(margin, 0, -margin, 0);
    const QStaticText *laid = text.isEmpty() ? nullptr : &m_laidOut.of(text, opt.font);
    if (laid && (laid->size().width() > textBox.width() || laid->size().height() > textBox.height())) {
        QItemDelegate::paint(painter, option, index);  // elided
        return;
    }
    painter->save();
    drawBackground(painter, opt, index);
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    if (opt.state & QStyle::State_Selected) {
        painter->fillRect(box, opt.palette.brush(group, QPalette::Highlight));
        painter->setPen(opt.palette.color(group, QPalette::HighlightedText));
    } else {
        painter->setPen(opt.palette.color(group, QPalette::Text));
    }
    if (laid) {
        // Placed as the standard delegate places its one line: across by the
        // alignment within the text box, down by its whole height.
        const QSizeF size = laid->size();
        const QRect line = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                               QSize(textBox.width(), int(size.height())), textBox);
        const Qt::Alignment across = QStyle::visualAlignment(opt.direction, opt.displayAlignment) & Qt::AlignHorizontal_Mask;
        qreal x = line.left();
        if (across & Qt::AlignRight)
            x += line.width() - size.width();
        else if (across & Qt::AlignHCenter)
            x += (line.width() - size.width()) / 2;
        painter->drawStaticText(QPointF(x, line.top()), *laid);
    }
    drawFocus(painter, opt, box);
    painter->restore();
}
