#pragma once
// The cell editors of the ledger grids, each a small item delegate with its
// one difference: read-only columns, the funds and invoice pickers (one base:
// the records of the row's own party, newest first, bound by id), the company
// picker, the name lists, the fixed lists, the age and user-id fields, the
// icon cell, and the typed amount and date cells of the ledgers.
#include "grids/text_delegate.h"

#include <QItemDelegate>
#include <QStringList>

class QComboBox;

// The texts of the parties a ledger row may name: customers only (in code
// order), suppliers only (in code order), or suppliers and every customer
// that is not a delivery customer, sorted by text.
QStringList ledger_customer_texts();
QStringList ledger_supplier_texts();
QStringList ledger_party_texts();

// A column the grid never edits.
class ReadOnlyDelegate : public TextDelegate {
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

// A combo box of texts. Opening it makes the cell's text current; closing it
// without a choice leaves the cell as it was.
class ListDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    // The items of a new editor for `index`.
    virtual QStringList items(const QModelIndex &index) const = 0;
    // Called once the items are in (editable boxes, completers).
    virtual void finish(QComboBox *box, const QStringList &items) const;
};

// The names of one list table ("select name from T order by id").
class NameListDelegate : public ListDelegate {
    Q_OBJECT
public:
    NameListDelegate(const QString &statement, QObject *parent = nullptr);
protected:
    QStringList items(const QModelIndex &index) const override;
private:
    QString m_statement;
};

class CategoryDelegate : public NameListDelegate {
    Q_OBJECT
public:
    explicit CategoryDelegate(QObject *parent = nullptr);
};

class SupplierDelegate : public NameListDelegate {
    Q_OBJECT
public:
    explicit SupplierDelegate(QObject *parent = nullptr);
};

class Cus_CategoryDelegate : public NameListDelegate {
    Q_OBJECT
public:
    explicit Cus_CategoryDelegate(QObject *parent = nullptr);
};

// Employee names; the box is editable, so a name can also be typed.
class EmployeeDelegate : public NameListDelegate {
    Q_OBJECT
public:
    explicit EmployeeDelegate(QObject *parent = nullptr);
protected:
    void finish(QComboBox *box, const QStringList &items) const override;
};

// A fixed list of texts.
class FixedListDelegate : public ListDelegate {
    Q_OBJECT
public:
    FixedListDelegate(const QStringList &items, QObject *parent = nullptr);
protected:
    QStringList items(const QModelIndex &index) const override;
private:
    QStringList m_items;
};

class SexDelegate : public FixedListDelegate {
    Q_OBJECT
public:
    explicit SexDelegate(QObject *parent = nullptr);
};

class BoolDelegate : public FixedListDelegate {
    Q_OBJECT
public:
    explicit BoolDelegate(QObject *parent = nullptr);
};

// The company picker: customers only while g_customer_only is set, else
// suppliers and non-delivery customers; editable, found by any part of the
// text. A text that is none of the items (a remark) is kept as it is.
class Cus_SupDelegate : public ListDelegate {
    Q_OBJECT
public:
    using ListDelegate::ListDelegate;
protected:
    QStringList items(const QModelIndex &index) const override;
    void finish(QComboBox *box, const QStringList &items) const override;
};

// The base of the funds and invoice pickers: the records of the party named
// in the edited row's company column, newest first, as "id-…" texts; the
// cell holds the chosen record's id (0 = none).
class RecordPickerDelegate : public ListDelegate {
    Q_OBJECT
public:
    RecordPickerDelegate(int companyColumn, QObject *parent);
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The id part of an item text (the part before the first "-"), 0 when none.
    static int record_id(const QString &itemText);

protected:
    QStringList items(const QModelIndex &index) const override;
    // The items of one party.
    virtual QStringList records(const QString &party) const = 0;

private:
    int m_companyColumn;
};

// Funds records: id, summary and amount received (customers) or paid (suppliers).
class FundsPickerDelegate : public RecordPickerDelegate {
    Q_OBJECT
public:
    FundsPickerDelegate(const QString &amountColumn, int companyColumn, QObject *parent);
protected:
    QStringList records(const QString &party) const override;
private:
    QString m_amountColumn;
};

class CashNo_CusDelegate : public FundsPickerDelegate {
    Q_OBJECT
public:
    explicit CashNo_CusDelegate(int companyColumn = 2, QObject *parent = nullptr);
};

class CashNo_SupDelegate : public FundsPickerDelegate {
    Q_OBJECT
public:
    explicit CashNo_SupDelegate(int companyColumn = 2, QObject *parent = nullptr);
};

// Invoices: id, date, number and amount.
class InvoicePickerDelegate : public RecordPickerDelegate {
    Q_OBJECT
public:
    using RecordPickerDelegate::RecordPickerDelegate;
protected:
    QStringList records(const QString &party) const override;
};

class InvoiceNo_CusDelegate : public InvoicePickerDelegate {
    Q_OBJECT
public:
    explicit InvoiceNo_CusDelegate(int companyColumn = 2, QObject *parent = nullptr);
};

class InvoiceNo_SupDelegate : public InvoicePickerDelegate {
    Q_OBJECT
public:
    explicit InvoiceNo_SupDelegate(int companyColumn = 2, QObject *parent = nullptr);
};

// An age from 1 to 100.
class AgeDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

// Up to ten digits.
class UserIDDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

// Draws the picture "show.bmp" of the working directory in the cell, nothing else.
class IconDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A typed amount of the ledgers: a number read by read_number is stored as a
// number; any other text is kept as typed, for the save check to refuse with
// its row and column.
class AmountDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// A typed date of the ledgers: year, month and day are stored as
// "yyyy-MM-dd"; any other text is kept as typed for the save check to refuse.
class DateTextDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
