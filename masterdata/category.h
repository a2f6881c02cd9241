#pragma once
// The category windows: fund, supplier and customer categories, one window in
// three configurations.
#include "masterdata/list_editor.h"

class category_window : public ListEditor {
    Q_OBJECT
public:
    enum Kind { Cash, Supplier, Customer };
    category_window(Kind kind, QWidget *parent);

    static ListEditorConfig config(Kind kind);
};

// Fund categories (table `category`, used by info.category).
class category_cash : public category_window {
    Q_OBJECT
public:
    explicit category_cash(QWidget *parent = nullptr) : category_window(Cash, parent) {}
};

// Supplier categories (table `category_supplier`, used by supplier.category).
class category_supplier : public category_window {
    Q_OBJECT
public:
    explicit category_supplier(QWidget *parent = nullptr) : category_window(Supplier, parent) {}
};

// Customer categories (table `category_customer`, used by customer.category).
class category_customer : public category_window {
    Q_OBJECT
public:
    explicit category_customer(QWidget *parent = nullptr) : category_window(Customer, parent) {}
};
