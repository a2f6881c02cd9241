#pragma once
// A row of tool controls (labels, fields, buttons above a grid) that wraps
// onto a further line when the window is too narrow for it, so that no
// control is ever out of reach on a small screen. Wide enough, it looks as
// the one row it was designed as.
//
// Designer forms put the row's QHBoxLayout into a widget promoted to ToolRow
// (header "common/toolrow.h"); when the window is first shown the row takes
// over that layout's widgets, margins and spacing. Spacers are dropped: the
// controls stand left-aligned, and a field that may grow (an expanding one
// below its maximum width) takes the room left at the end of its line. A
// nested layout (a caption with its field) is one piece: it never breaks
// across lines.
#include <QLayout>
#include <QList>
#include <QWidget>

class WrappingLayout : public QLayout {
public:
    explicit WrappingLayout(QWidget *parent = nullptr);
    ~WrappingLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
};

class ToolRow : public QWidget {
    Q_OBJECT
public:
    explicit ToolRow(QWidget *parent = nullptr);

    // The wrapping layout once the row took over its designer layout (it does
    // so when first shown or polished), null before.
    WrappingLayout *wrapping() const;

protected:
    bool event(QEvent *e) override;

private:
    void adoptLayout();
};
