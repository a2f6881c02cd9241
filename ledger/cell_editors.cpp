/*
 * Implements the ledger cell delegates. ListDelegate::createEditor builds a combo box from
 * items(). It warns and opens no editor when the read fails, then lets finish adjust the box; the
 * name, fixed and company lists differ only in items and finish. The record pickers list the
 * records of the party in the row's company column as dash-joined texts led by the id, and store
 * the id alone. The age, user-id, amount and date delegates pair a plain editor with their own
 * rule for what reaches the model.
 */
#include "ledger/cell_editors.h"

#include "process/dialogs.h"

#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/party_side.h"
#include "process/process.h"
#include "sql/sql.h"
#include "ledger/ledger_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QStringListModel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>

namespace {


// A null edit value reads as an empty string, so the comparisons below treat an unset cell as
// empty.
QString cellText(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::EditRole);
    return v.isNull() ? QString() : v.toString();
}

// A null amount shows as empty; any other value goes through fixed2.
QString amountText(const QVariant &v)
{
    return v.isNull() ? QString() : fixed2(v.toDouble());
}

} // namespace

QStringList ledger_customer_texts()
{
    return grid::texts_of(party_side::customers.listQuery());
}

QStringList ledger_supplier_texts()
{
    return grid::texts_of(party_side::suppliers.listQuery());
}

QStringList ledger_party_texts()
{
    // Lists suppliers, then customers whose category is not 配送客户, and sorts the union by the
    // combined text ps. The coalesce lets a customer with no category through, and the category is
    // bound as a parameter.
    return grid::texts_of(QStringLiteral("select %1 as ps from supplier union all select %2 as ps from customer "
                                      "where coalesce(category,'')<>? order by ps")
                           .arg(idname::sql(QStringLiteral("supplier_id"), QStringLiteral("supplier_name")),
                                idname::sql(QStringLiteral("customer_id"), QStringLiteral("customer_name"))),
                       {QStringLiteral("配送客户")});
}

// ---- read-only ------------------------------------------------------------

QWidget *ReadOnlyDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // With no editor, the view never opens one for this column.
    return nullptr;
}

// ---- lists ------------------------------------------------------------------

QWidget *ListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // A list that cannot be read offers no choice at all, and says why.
    const sql::FailureWatch watch;
    // items is read while the watch is alive. When the watch reports a failure, the warning
    // carries its error and no editor opens, so the cell keeps its value.
    const QStringList texts = items(index);
    if (watch.failed()) {
        dlg::warning(parent, QStringLiteral("错误提示"), QStringLiteral("无法读取可选内容：%1").arg(watch.error()));
        return nullptr;
    }
    // Hundreds of funds records or invoices: one list model set at once, and
    // neither the box nor its popup measures every text.
    auto *box = new QComboBox(parent);
    grid::make_light(box);
    // The model is parented to the box, so it goes when the editor is destroyed.
    box->setModel(new QStringListModel(texts, box));
    finish(box, texts);
    return box;
}

// By default finish leaves a read-only box holding just the items.
void ListDelegate::finish(QComboBox *, const QStringList &) const {}

void ListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    const QString text = cellText(index);
    // The match is exact and case-sensitive. No match gives -1, which leaves no item current; an
    // editable box then shows the cell's own text, such as a remark that is none of the items.
    const int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(found);
    if (found < 0 && box->isEditable())
        box->setEditText(text);
}

void ListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    if (!box->isEditable() && box->currentIndex() < 0)
        return;  // closed without a choice
    // An editable box always offers its text, even one matching no item.
    const QString text = box->currentText();
    // setData runs only when the text differs from the cell's current text.
    if (text != cellText(index))
        model->setData(index, text, Qt::EditRole);
}

void ListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    // The editor covers exactly the cell's rectangle.
    editor->setGeometry(option.rect);
}

NameListDelegate::NameListDelegate(const QString &statement, QObject *parent)
    : ListDelegate(parent), m_statement(statement)
{
}

QStringList NameListDelegate::items(const QModelIndex &) const
{
    // The statement runs again for each new editor, so the list follows the table's current rows.
    return grid::texts_of(m_statement);
}

CategoryDelegate::CategoryDelegate(QObject *parent)
    : NameListDelegate(QStringLiteral("select name from category order by id"), parent)
{
}

SupplierDelegate::SupplierDelegate(QObject *parent)
    : NameListDelegate(QStringLiteral("select name from category_supplier order by id"), parent)
{
}

Cus_CategoryDelegate::Cus_CategoryDelegate(QObject *parent)
    : NameListDelegate(QStringLiteral("select name from category_customer order by id"), parent)
{
}

EmployeeDelegate::EmployeeDelegate(QObject *parent)
    : NameListDelegate(QStringLiteral("select employee_name from employee order by id"), parent)
{
}

void EmployeeDelegate::finish(QComboBox *box, const QStringList &) const
{
    // With NoInsert, a typed name becomes the cell text but is never added to the box's items.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
}

FixedListDelegate::FixedListDelegate(const QStringList &items, QObject *parent) : ListDelegate(parent), m_items(items)
{
}

QStringList FixedListDelegate::items(const QModelIndex &) const
{
    return m_items;
}

SexDelegate::SexDelegate(QObject *parent)
    : FixedListDelegate({QStringLiteral("Female"), QStringLiteral("Male")}, parent)
{
}

BoolDelegate::BoolDelegate(QObject *parent) : FixedListDelegate({QStringLiteral("1"), QStringLiteral("0")}, parent) {}

QStringList Cus_SupDelegate::items(const QModelIndex &) const
{
    // g_customer_only is read each time an editor opens, so changing it affects the next editor
    // only.
    return g_customer_only ? ledger_customer_texts() : ledger_party_texts();
}

void Cus_SupDelegate::finish(QComboBox *box, const QStringList &items) const
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    grid::set_contains_completer(box, items);
}

// ---- funds and invoice pickers ----------------------------------------------

RecordPickerDelegate::RecordPickerDelegate(int companyColumn, QObject *parent)
    : ListDelegate(parent), m_companyColumn(companyColumn)
{
}

int RecordPickerDelegate::record_id(const QString &itemText)
{
    bool ok = false;
    // Only the text before the first dash is parsed. "42-rent-100" gives 42, while "abc-x" or an
    // empty text fails the parse and gives 0.
    const int id = itemText.section(QLatin1Char('-'), 0, 0).toInt(&ok, 10);
    return ok ? id : 0;
}

QStringList RecordPickerDelegate::items(const QModelIndex &index) const
{
    // The party is the text of this row's company column at the moment the editor opens.
    return records(cellText(index.sibling(index.row(), m_companyColumn)));
}

void RecordPickerDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    const int id = index.data(Qt::EditRole).toInt();
    int found = -1;
    // A cell whose id is 0, including a null one, matches nothing and leaves no item current.
    // Otherwise the first item whose leading id equals the cell's is chosen.
    for (int i = 0; id != 0 && i < box->count() && found < 0; ++i)
        if (record_id(box->itemText(i)) == id)
            found = i;
    box->setCurrentIndex(found);
}

void RecordPickerDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    if (box->currentIndex() < 0)
        return;  // closed without a choice: the binding stays
    const int id = record_id(box->currentText());
    // The null test lets a choice reach an empty cell even when the chosen id equals that cell's
    // toInt of 0.
    if (id != index.data(Qt::EditRole).toInt() || index.data(Qt::EditRole).isNull())
        model->setData(index, id, Qt::EditRole);
}

FundsPickerDelegate::FundsPickerDelegate(const QString &amountColumn, int companyColumn, QObject *parent)
    : RecordPickerDelegate(companyColumn, parent), m_amountColumn(amountColumn)
{
}

QStringList FundsPickerDelegate::records(const QString &party) const
{
    QStringList out;
    // %1 is the amount column given at construction, income or pay in the subclasses, while the
    // party is bound as a parameter. Each row becomes id-summary-amount; since record_id reads
    // only up to the first dash, dashes in the summary do not disturb it.
    for (const sql::Row &r : sql::rows(
             QStringLiteral("select id,summary,%1 from info where company=? order by id desc").arg(m_amountColumn),
             {party}))
        out << QStringList{r.value(0).toString(), r.value(1).toString(), amountText(r.value(2))}.join(QLatin1Char('-'));
    return out;
}

CashNo_CusDelegate::CashNo_CusDelegate(int companyColumn, QObject *parent)
    : FundsPickerDelegate(QStringLiteral("income"), companyColumn, parent)
{
}

CashNo_SupDelegate::CashNo_SupDelegate(int companyColumn, QObject *parent)
    : FundsPickerDelegate(QStringLiteral("pay"), companyColumn, parent)
{
}

QStringList InvoicePickerDelegate::records(const QString &party) const
{
    QStringList out;
    for (const sql::Row &r : sql::rows(
             QStringLiteral("select id,date,invoice_no,money from invoice where company=? order by id desc"), {party}))
        out << QStringList{r.value(0).toString(), r.value(1).toString().left(10), r.value(2).toString(),
                           amountText(r.value(3))}
                   .join(QLatin1Char('-'));
    return out;
}

InvoiceNo_CusDelegate::InvoiceNo_CusDelegate(int companyColumn, QObject *parent)
    : InvoicePickerDelegate(companyColumn, parent)
{
}

InvoiceNo_SupDelegate::InvoiceNo_SupDelegate(int companyColumn, QObject *parent)
    : InvoicePickerDelegate(companyColumn, parent)
{
}

// ---- age and user id ----------------------------------------------------------

QWidget *AgeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *spin = new QSpinBox(parent);
    // setValue clamps to this range, so a cell holding 0 or a non-number opens at 1.
    spin->setMinimum(1);
    spin->setMaximum(100);
    return spin;
}

void AgeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QSpinBox *>(editor)->setValue(index.data(Qt::EditRole).toInt());
}

void AgeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *spin = static_cast<QSpinBox *>(editor);
    // interpretText takes in text still being typed before value is read.
    spin->interpretText();
    model->setData(index, spin->value(), Qt::EditRole);
}

void AgeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

QWidget *UserIDDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new QLineEdit(parent);
    // The validator accepts digits only, at most ten; an empty text is accepted too, since the
    // count may be zero.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), edit));
    return edit;
}

void UserIDDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(cellText(index));
}

void UserIDDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The value is stored as text, so leading zeros stay.
    model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
}

void UserIDDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// ---- icon ---------------------------------------------------------------------

void IconDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The picture is loaded again on every paint from a relative path. When it cannot be loaded
    // nothing at all is drawn in the cell, since the base paint is never called.
    const QPixmap picture(QStringLiteral("show.bmp"));
    if (picture.isNull())
        return;
    // The picture is stretched to 24 by 24 whatever its shape, then centred in the cell.
    const QPixmap scaled = picture.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QApplication::style()->drawItemPixmap(painter, option.rect, Qt::AlignCenter, scaled);
}

// ---- typed amounts and dates ----------------------------------------------------

QWidget *AmountDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new QLineEdit(parent);
}

void AmountDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    // A double is shown with up to 15 significant digits in g format, so 1234.5 reads "1234.5"
    // rather than a fixed form; other values show as their text.
    static_cast<QLineEdit *>(editor)->setText(
        v.userType() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : cellText(index));
}

void AmountDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString text = static_cast<QLineEdit *>(editor)->text().trimmed();
    double value = 0;
    // The text is trimmed first, so surrounding spaces neither fail the read nor end up in a kept
    // text.
    if (read_number(text, &value))
        model->setData(index, value, Qt::EditRole);
    else
        model->setData(index, text, Qt::EditRole);
}

QWidget *DateTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new QLineEdit(parent);
}

void DateTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(cellText(index));
}

void DateTextDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString text = static_cast<QLineEdit *>(editor)->text().trimmed();
    const QDate date = ledger::read_date_cell(text);
    // A valid date is rewritten through date_text; any other input is kept trimmed as typed.
    model->setData(index, date.isValid() ? ledger::date_text(date) : text, Qt::EditRole);
}
