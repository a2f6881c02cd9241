#include "grids/grid.h"

#include "common/idname.h"
#include "common/numbers.h"
#include "process/dialogs.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QListView>
#include <QAbstractListModel>
#include <QComboBox>
#include <QCompleter>
#include <QPointer>
#include <QTableWidget>

namespace grid {

namespace {

// A choice list's items: `first` ("" or "---全部---"), then the texts, shared
// with the list they came from rather than copied into a list of their own
// (twenty thousand goods, every time a window opens). Items may be removed.
class ChoiceModel : public QAbstractListModel {
public:
    ChoiceModel(const QString &first, const QStringList &texts, QObject *parent)
        : QAbstractListModel(parent), m_first(first), m_texts(texts)
    {
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_texts.size() + m_hasFirst;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() < 0 || index.row() >= rowCount())
            return QVariant();
        if (m_hasFirst && index.row() == 0)
            return m_first;
        return m_texts.at(index.row() - m_hasFirst);
    }
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override
    {
        if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
            return false;
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        // From the last one, so that the first item (row 0) goes last.
        for (int i = row + count - 1; i >= row; --i) {
            if (m_hasFirst && i == 0)
                m_hasFirst = false;
            else
                m_texts.removeAt(i - m_hasFirst);
        }
        endRemoveRows();
        return true;
    }

private:
    QString m_first;
    QStringList m_texts;
    bool m_hasFirst = true;
};

// Keeps a view's columns in sight (keep_columns_in_view). Owned by the
// view's viewport, whose resizes it watches: it goes with the viewport's
// children, before the viewport's last events, and so never looks at a view
// half destroyed (a view's destructor has ended its own part by the time its
// viewport goes).
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView *view, const QVector<Shrinkable> &shrinkable, const QVector<int> &whole)
        : QObject(view->viewport()), m_view(view)
    {
        for (const Shrinkable &s : shrinkable)
            if (s.column >= 0)
                m_columns.push_back({s.column, s.narrowest, view->columnWidth(s.column)});
        for (int c : whole)
            if (c >= 0)
                m_whole.push_back({c, view->columnWidth(c), 0});
        view->viewport()->installEventFilter(this);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            if (m_fitting)
                return;
            // Resized by the user: the user's width holds from now on.
            m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(),
                                           [column](const Column &c) { return c.column == column; }),
                            m_columns.end());
            m_whole.erase(std::remove_if(m_whole.begin(), m_whole.end(),
                                         [column](const Whole &w) { return w.column == column; }),
                          m_whole.end());
        });
        // What the whole columns hold is measured again as it changes (the model is set before).
        if (QAbstractItemModel *model = view->model(); model && !m_whole.isEmpty()) {
            const auto measured = [this] {
                measure();
                fit();
            };
            connect(model, &QAbstractItemModel::modelReset, this, measured);
            connect(model, &QAbstractItemModel::layoutChanged, this, measured);
            connect(model, &QAbstractItemModel::rowsInserted, this, measured);
            connect(model, &QAbstractItemModel::rowsRemoved, this, measured);
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this, measured](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                        // (Only a text of a whole column: an edit of a quantity
                        // in a list of thousands measures nothing.)
                        const bool text =
                            roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole);
                        if (text && std::any_of(m_whole.begin(), m_whole.end(), [&](const Whole &w) {
                                return w.column >= from.column() && w.column <= to.column();
                            }))
                            measured();
                    });
        }
        measure();
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    struct Column {
        int column;
        int narrowest;
        int width;  // as the window set it
    };
    struct Whole {
        int column;
        int width;  // as the window set it
        int needs;  // for the widest text it holds
    };

    bool shrinkable(int column) const
    {
        return std::any_of(m_columns.begin(), m_columns.end(), [column](const Column &c) { return c.column == column; });
    }
    // The width a whole column needs (0 for a column that is not one).
    int needs(int column) const
    {
        for (const Whole &w : m_whole)
            if (w.column == column)
                return w.needs;
        return 0;
    }

    // The width the widest text of each whole column needs, as its cells'
    // delegate draws it: the longest texts are measured (numbers and codes,
    // whose characters are about as wide as one another), not every row.
    static constexpr int kMeasured = 16;
    void measure()
    {
        const QAbstractItemModel *model = m_view->model();
        for (Whole &w : m_whole) {
            w.needs = 0;
            if (!model)
                continue;
            int longest = 0;
            QVector<int> rows;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex cell = model->index(r, w.column);
                const QVariant told = cell.data(TextLengthRole);
                const int length = told.isValid() ? told.toInt() : cell.data().toString().size();
                if (length > longest) {
                    longest = length;
                    rows.clear();
                }
                // (A few of them: texts of one length, numbers and codes,
                // are about as wide as one another, and thousands of rows
                // may share the longest length.)
                if (length == longest && length > 0 && rows.size() < kMeasured)
                    rows << r;
            }
            for (int r : rows)
                w.needs = qMax(w.needs, m_view->sizeHintForIndex(model->index(r, w.column)).width());
        }
    }

    void fit()
    {
        m_fitting = true;
        // A whole column that does not give up width grows to its text.
        for (const Whole &w : m_whole)
            if (!shrinkable(w.column))
                m_view->setColumnWidth(w.column, qMax(w.width, w.needs));
        const QHeaderView *header = m_view->horizontalHeader();
        int room = m_view->viewport()->width();
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c) && !shrinkable(c))
                room -= header->sectionSize(c);
        // (A whole one that does, never below its text.)
        const auto width = [this](const Column &c) { return qMax(c.width, needs(c.column)); };
        const auto narrowest = [this](const Column &c) { return qMax(c.narrowest, needs(c.column)); };
        int wanted = 0;
        int canGive = 0;
        for (const Column &c : m_columns) {
            wanted += width(c);
            canGive += qMax(0, width(c) - narrowest(c));
        }
        // Each gives its share of the excess, in proportion to what it can give.
        const int excess = qBound(0, wanted - room, canGive);
        int left = excess;
        for (const Column &c : m_columns) {
            const int can = qMax(0, width(c) - narrowest(c));
            const int give = canGive > 0 ? qMin(left, int(std::ceil(double(excess) * can / canGive))) : 0;
            left -= give;
            m_view->setColumnWidth(c.column, width(c) - give);
        }
        m_fitting = false;
    }

    QTableView *m_view;
    QVector<Column> m_columns;
    QVector<Whole> m_whole;
    bool m_fitting = false;
};

// Tab over the cells a clerk can type into (tab_over_typeable_cells): owned by the view.
class TypeableTabs : public QObject {
public:
    explicit TypeableTabs(QTableView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        // A Tab in a cell's editor closes it and moves on as the view does
        // (to the next cell, whatever it is): heard after the view, it moves
        // on from a cell no one can type into.
        if (QAbstractItemDelegate *delegate = view->itemDelegate())
            connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                    [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                        if (hint == QAbstractItemDelegate::EditNextItem)
                            passOver(true);
                        else if (hint == QAbstractItemDelegate::EditPreviousItem)
                            passOver(false);
                    });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (!forward && key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Tab)
            return false;
        const QModelIndex next = typeable(m_view->currentIndex(), forward);
        if (next.isValid())
            m_view->setCurrentIndex(next);
        else
            leave(forward);
        return true;
    }

private:
    bool isTypeable(const QModelIndex &cell) const
    {
        const Qt::ItemFlags flags = cell.flags();
        return (flags & Qt::ItemIsEditable) && (flags & Qt::ItemIsEnabled);
    }

    // The first cell a clerk can type into after (or before) `from`, in the
    // order the columns stand in, row after row; none past the last.
    QModelIndex typeable(const QModelIndex &from, bool forward) const
    {
        const QAbstractItemModel *model = m_view->model();
        const QHeaderView *header = m_view->horizontalHeader();
        if (!model)
            return QModelIndex();
        const int rows = model->rowCount(m_view->rootIndex()), columns = header->count();
        int row = from.isValid() ? from.row() : (forward ? 0 : rows - 1);
        int visual = from.isValid() ? header->visualIndex(from.column()) : (forward ? -1 : columns);
        for (;;) {
            visual += forward ? 1 : -1;
            if (visual < 0 || visual >= columns) {
                row += forward ? 1 : -1;
                visual = forward ? 0 : columns - 1;
            }
            if (row < 0 || row >= rows)
                return QModelIndex();
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column) || m_view->isRowHidden(row))
                continue;
            const QModelIndex cell = model->index(row, column, m_view->rootIndex());
            if (isTypeable(cell))
                return cell;
        }
    }

    // After the view moved on from an editor: on to a cell to type into.
    void passOver(bool forward)
    {
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid() && isTypeable(current))
            return;  // the view opened its editor already
        const QModelIndex next = typeable(current, forward);
        if (!next.isValid()) {
            leave(forward);
            return;
        }
        m_view->setCurrentIndex(next);
        m_view->edit(next);
    }

    // Past the last cell to type into: on to the control after the grid (or before it).
    void leave(bool forward)
    {
        QWidget *w = m_view;
        do {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        } while (w != m_view
                 && (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()
                     || m_view->isAncestorOf(w)));
        if (w != m_view)
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    QTableView *m_view;
};

} // namespace

void tab_over_typeable_cells(QTableView *view)
{
    new TypeableTabs(view);
}

void keep_columns_in_view(QTableView *view, const QVector<Shrinkable> &shrinkable, const QVector<int> &whole)
{
    new ColumnFitter(view, shrinkable, whole);
}

FillGuard::FillGuard(QTableWidget *t) : m_t(t)
{
    m_signals = t->blockSignals(true);
    m_sorting = t->isSortingEnabled();
    t->setSortingEnabled(false);
    t->setUpdatesEnabled(false);
}

FillGuard::~FillGuard()
{
    m_t->doItemsLayout();
    m_t->setUpdatesEnabled(true);
    m_t->setSortingEnabled(m_sorting);
    m_t->blockSignals(m_signals);
}

CellBatch::CellBatch(QTableWidget *t, int first, int count)
    : m_t(t), m_first(first), m_count(count), m_blocked(t->model()->blockSignals(true))
{
}

CellBatch::~CellBatch()
{
    QAbstractItemModel *model = m_t->model();
    model->blockSignals(m_blocked);
    if (m_blocked || m_count <= 0 || m_t->columnCount() == 0)
        return;
    const QSignalBlocker quiet(m_t);
    emit model->dataChanged(model->index(m_first, 0), model->index(m_first + m_count - 1, m_t->columnCount() - 1));
}

void fill(QTableWidget *t, const QVector<sql::Row> &rows, int firstColumn)
{
    FillGuard guard(t);
    t->setRowCount(0);
    t->setRowCount(rows.size());
    const CellBatch cells(t, 0, rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const sql::Row &row = rows.at(r);
        for (int c = 0; c < row.size() && c + firstColumn < t->columnCount(); ++c)
            t->setItem(r, c + firstColumn, new QTableWidgetItem(value_text(row.at(c))));
    }
}

void set_checked(QTableWidget *t, int column, bool checked, int rows)
{
    FillGuard guard(t);
    const int n = rows < 0 ? t->rowCount() : qMin(rows, t->rowCount());
    for (int r = 0; r < n; ++r)
        if (QTableWidgetItem *item = t->item(r, column))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QCompleter *set_contains_completer(QComboBox *box, const QStringList &texts)
{
    auto *c = new QCompleter(texts, box);
    c->setFilterMode(Qt::MatchContains);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::PopupCompletion);
    if (auto *list = qobject_cast<QListView *>(c->popup()))
        list->setUniformItemSizes(true);
    const QPointer<QCompleter> old = box->completer();
    box->setCompleter(c);
    if (old && old != c && old->parent() == box)
        old->deleteLater();
    return c;
}

void fill_choices(QComboBox *box, const QStringList &texts, bool completer)
{
    if (completer) {
        fill_picker(box, texts, QString());
        return;
    }
    const bool blocked = box->blockSignals(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    make_light(box);
    // The combo box deletes the model it owned before.
    box->setModel(new ChoiceModel(QString(), texts, box));
    box->setCurrentIndex(0);
    box->blockSignals(blocked);
}

QString text(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QTableWidgetItem *check_item(bool checked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

bool is_checked(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

QTableWidgetItem *readonly_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void allow_narrow_columns(QTableView *view)
{
    view->horizontalHeader()->setMinimumSectionSize(kNarrowestColumn);
}

void set_columns(QTableWidget *t, const QStringList &headers, const QVector<int> &widths)
{
    allow_narrow_columns(t);
    t->setColumnCount(headers.size());
    t->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < widths.size(); ++c)
        t->setColumnWidth(c, widths.at(c));
    t->horizontalHeader()->setMinimumHeight(30);
    t->verticalHeader()->hide();
}

void set_columns(QTableView *v, const QStringList &headers, const QVector<int> &widths)
{
    allow_narrow_columns(v);
    QAbstractItemModel *m = v->model();
    for (int c = 0; c < headers.size(); ++c)
        m->setHeaderData(c, Qt::Horizontal, headers.at(c));
    for (int c = 0; c < widths.size(); ++c)
        v->setColumnWidth(c, widths.at(c));
    v->horizontalHeader()->setMinimumHeight(30);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->hide();
}

QTableWidgetItem *fixed_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

void fill_fixed(QTableWidget *t, const QVector<sql::Row> &rows)
{
    FillGuard guard(t);
    t->setRowCount(0);
    t->setRowCount(rows.size());
    const CellBatch cells(t, 0, rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const sql::Row &row = rows.at(r);
        for (int c = 0; c < row.size() && c < t->columnCount(); ++c)
            t->setItem(r, c, fixed_item(value_text(row.at(c))));
    }
}

void make_light(QComboBox *box)
{
    // Thousands of items: neither the box nor its lists measure every text.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (box->minimumContentsLength() < 12)
        box->setMinimumContentsLength(12);
    if (auto *list = qobject_cast<QListView *>(box->view()))
        list->setUniformItemSizes(true);
}

void fill_picker(QComboBox *box, const QStringList &texts, const QString &first)
{
    const bool blocked = box->blockSignals(true);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    make_light(box);
    // Twenty thousand goods go in at once. The box deletes the model it
    // owned before.
    box->setModel(new ChoiceModel(first, texts, box));
    box->setCurrentIndex(0);
    set_contains_completer(box, texts);
    box->blockSignals(blocked);
}

QStringList texts_of(const QString &statement, const QVariantList &values)
{
    return sql::column(statement, values);
}

void set_work_dates(std::initializer_list<QDateEdit *> edits)
{
    const QDate start = default_work_date();
    for (QDateEdit *d : edits) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(start);
    }
}

bool fill_day_categories(QWidget *parent, QComboBox *box, const std::function<QStringList(QString *error)> &read,
                         bool say)
{
    QString error;
    const QStringList categories = read(&error);
    box->clear();
    box->addItem(QString());
    box->addItems(categories);
    box->setCurrentIndex(0);
    if (error.isEmpty())
        return true;
    // No category to choose then: the empty item takes every one.
    if (say)
        dlg::warning(parent, QStringLiteral("错误提示"), QStringLiteral("读取当天送货的商品类别失败：%1").arg(error));
    return false;
}

} // namespace grid
