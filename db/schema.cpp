/*
 * Describes the registry and company schemas as data (tables with their columns, indexes, shipped
 * rows and whether they carry a row version) and turns each description into SQL text for a given
 * Backend. makeRegistry and makeCompany run once, on the first call to registry_tables or
 * company_tables, and their results stay in function-local statics for the life of the program.
 * create_statements emits a table's create table, then its indexes in declared order, then the
 * row-version trigger for versioned tables. column_type and quoted supply the backend-specific
 * column types and the quoting of the user table.
 */
#include "db/schema.h"

#include "sql/backend.h"

namespace schema {

namespace {

using T = Type;

// Shorthand for a Column. An empty default means no default clause, because column_definition
// skips it, so an empty-text default has to be written as "''", as customer.category does.
Column c(const char *name, Type type, const char *def = "")
{
    return Column{QString::fromUtf8(name), type, QString::fromUtf8(def)};
}

// A plain, non-unique index. Column entries are pasted into the statement as written, so an
// expression such as lower(db_name) can stand in a column's place.
Index ix(const char *name, std::initializer_list<const char *> cols)
{
    Index i;
    i.name = QString::fromUtf8(name);
    for (const char *col : cols)
        i.columns << QString::fromUtf8(col);
    return i;
}

// A unique index carrying `label`, and optionally the name of an earlier index it takes the place
// of. A null `replaces` leaves the replaces list empty.
Index uix(const char *name, std::initializer_list<const char *> cols, const char *label, const char *replaces = nullptr)
{
    Index i = ix(name, cols);
    i.unique = true;
    i.label = QString::fromUtf8(label);
    if (replaces)
        i.replaces << QString::fromUtf8(replaces);
    return i;
}

// An index that takes the place of an earlier one of another name.
Index replacing(Index i, const char *replaces)
{
    // Appends rather than overwrites, so an index that already names a predecessor keeps it.
    i.replaces << QString::fromUtf8(replaces);
    return i;
}

// An index serving a list ordered by its first column, missing values first.
Index oix(const char *name, std::initializer_list<const char *> cols, const char *replaces)
{
    Index i = ix(name, cols);
    // Only the first column is wrapped with the backend's nulls-first key in
    // create_index_statement; the other columns keep their default order.
    i.nullsFirst = true;
    i.replaces << QString::fromUtf8(replaces);
    return i;
}

// The table that records the schema version, with its one row.
Table versionTable()
{
    // Table fields in order: name, columns, indexes, shipped rows. There are no indexes, and the
    // one shipped row holds current_version, so a database made from these tables starts at the
    // current version.
    Table t{version_table(), {Column{QStringLiteral("version"), Type::Int, QString()}}, {}, {}};
    t.rows.push_back({QString::number(current_version)});
    return t;
}

// The marks saves leave in their own transactions (one a session at most,
// and those of sessions lost on the way, kept for a month): a save whose
// commit answer was lost is settled by looking for its mark.
Table markTable()
{
    // The unique index makes a second insert of the same mark fail. The index on made lets rows be
    // looked up by age.
    return {mark_table(), {c("mark", T::Text), c("made", T::DateTime)},
            {uix("ux_save_mark", {"mark"}, "保存标记"), ix("ix_save_mark_made", {"made"})}, {}};
}

// Tables whose rows the windows edit in grids get the row version.
void addVersions(std::vector<Table> &tables, std::initializer_list<const char *> names)
{
    // Each name is compared against every table. A name that matches no table adds nothing and
    // reports nothing.
    for (const char *n : names)
        for (Table &t : tables)
            if (t.name == QLatin1String(n)) {
                // Appended after the declared columns with default 0, so inserts that do not name
                // it start at version 0. Setting versioned makes create_statements add the trigger
                // for this column.
                t.columns.push_back(Column{version_column(), Type::Int, QStringLiteral("0")});
                t.versioned = true;
            }
}

std::vector<Table> makeRegistry()
{
    // The unique index is on lower(db_name), so short names are unique regardless of case: "Abc"
    // cannot be registered once "abc" exists.
    return {
        // Read with "select *": the identity comes first.
        {"erpdb", {c("id", T::Id), c("name", T::Text), c("db_name", T::Text), c("user_name", T::Text), c("tel", T::Text)},
         {uix("ux_erpdb_name", {"name"}, "公司全称"), uix("ux_erpdb_db_name", {"lower(db_name)"}, "简称")}, {}},
        markTable(),
        versionTable(),
    };
}

std::vector<Table> makeCompany()
{
    std::vector<Table> t;

    // Users, rights, settings, letterheads, operation log.
    t.push_back({"login", {c("id", T::Id), c("name", T::Text), c("password", T::Text)},
                 {ix("ix_login_name", {"name"})}, {}});
    // Declared under the bare name user. quoted() swaps in Backend::userTable() wherever
    // statements name this table.
    t.push_back({"user", {c("id", T::Id), c("name", T::Text), c("power", T::Text)},
                 {ix("ix_user_name", {"name"})}, {}});
    {
        // Each shipped right becomes a one-value row of this table, in the order shipped_rights()
        // returns, so a right added there is added to these shipped rows.
        Table power{"power", {c("id", T::Id), c("name", T::Text)}, {}, {}};
        for (const QString &right : shipped_rights())
            power.rows.push_back({right});
        t.push_back(power);
    }
    // The markup ratio is kept as typed, with any number of decimals (a money
    // column would cut it to four on PostgreSQL).
    t.push_back({"set_other", {c("id", T::Id), c("day_add", T::Int), c("price_add", T::Float), c("order_set", T::Text),
                               c("fast_set", T::Text), c("msg", T::Text)}, {}, {}});
    t.push_back({"company", {c("id", T::Id), c("name", T::Text)}, {}, {}});
    t.push_back({"operator", {c("id", T::Id), c("ip", T::Text), c("date", T::DateTime), c("user_name", T::Text),
                              c("operator", T::Text)},
                 {ix("ix_operator_date", {"date"})}, {}});

    // Master data and price lists.
    t.push_back({"customer", {c("id", T::Id), c("customer_id", T::Int), c("customer_name", T::Text), c("short_name", T::Text),
                              c("area", T::Text), c("category", T::Text, "''"), c("salesman", T::Text), c("salesman1", T::Text),
                              c("salesman2", T::Text), c("commision1", T::Money, "0"), c("commision2", T::Money, "0"),
                              c("invoice", T::Int, "0"), c("cycle", T::Int), c("cooperate", T::Int, "1"), c("accoutant", T::Text)},
                 {uix("ux_customer_code", {"customer_id"}, "客户编号", "ix_customer_code"), oix("ix_customer_by_area", {"area", "customer_id"}, "ix_customer_area"),
                  ix("ix_customer_category", {"category"})}, {}});
    // Built the same way as customer: the code is unique and takes the place of the older plain
    // index, and the listing index orders by category with missing categories first.
    t.push_back({"supplier", {c("id", T::Id), c("supplier_id", T::Int), c("supplier_name", T::Text), c("short_name", T::Text),
                              c("category", T::Text), c("cycle", T::Int), c("cooperate", T::Int, "1"), c("accoutant", T::Text)},
                 {uix("ux_supplier_code", {"supplier_id"}, "供应商编号", "ix_supplier_code"), oix("ix_supplier_by_category", {"category", "supplier_id"}, "ix_supplier_category")}, {}});
    t.push_back({"food_info", {c("id", T::Id), c("food_id", T::Int), c("food_name", T::Text), c("unit", T::Text),
                               c("customer_price", T::Money, "0"), c("purchar_price", T::Money), c("category", T::Text)},
                 {uix("ux_food_code", {"food_id"}, "商品编号", "ix_food_code"), oix("ix_food_by_category", {"category", "food_id"}, "ix_food_category")}, {}});
    // Not unique, so nothing in the schema stops two price rows for one customer and goods item.
    // The same holds for purchar_price below.
    t.push_back({"customer_price", {c("id", T::Id), c("customer_id", T::Int), c("food_id", T::Int), c("price", T::Money),
                                    c("remarks", T::Text)},
                 {ix("ix_customer_price_party", {"customer_id", "food_id"})}, {}});
    t.push_back({"purchar_price", {c("id", T::Id), c("supplier_id", T::Int), c("food_id", T::Int), c("price", T::Money),
                                   c("remarks", T::Text)},
                 {ix("ix_purchar_price_party", {"supplier_id", "food_id"})}, {}});
    t.push_back({"category", {c("id", T::Id), c("name", T::Text)}, {}, {}});
    t.push_back({"category_customer", {c("id", T::Id), c("name", T::Text)}, {}, {}});
    t.push_back({"category_supplier", {c("id", T::Id), c("name", T::Text)}, {}, {}});
    t.push_back({"employee", {c("id", T::Id), c("employee_id", T::Text), c("employee_name", T::Text)}, {}, {}});

    // Delivery notes. The goods index carries the customer and the price as
    // well: the gross profit reads a range's lines goods by goods from it
    // alone (no row looked up in the table, which costs most once the file
    // outgrows the cache).
    t.push_back({"sell", {c("id", T::Id), c("sell_no", T::Text), c("date", T::Date), c("customer_id", T::Int), c("food_id", T::Int),
                          c("quantity", T::Money), c("price", T::Money), c("remarks", T::Text), c("input", T::Text),
                          c("ispay", T::Money, "0"), c("price_add", T::Money, "0")},
                 {ix("ix_sell_no", {"sell_no", "id"}), ix("ix_sell_date", {"date", "customer_id"}),
                  ix("ix_sell_party", {"customer_id", "date"}), ix("ix_sell_party_goods", {"customer_id", "food_id", "id"}),
                  replacing(ix("ix_sell_goods_lines", {"food_id", "date", "quantity", "customer_id", "price"}), "ix_sell_goods")},
                 {}});
    t.push_back({"sell_title", {c("id", T::Id), c("customer_id", T::Int), c("order_id", T::Int), c("title", T::Text)},
                 {ix("ix_sell_title_party", {"customer_id", "order_id"})}, {}});
    t.push_back({"sell_total", {c("id", T::Id), c("date", T::Date), c("food_id", T::Int), c("quantity", T::Money)},
                 {ix("ix_sell_total_date", {"date", "food_id"})}, {}});
    t.push_back({"sell_ispay", {c("id", T::Id), c("sell_no", T::Text), c("date", T::Date), c("input", T::Text)},
                 {ix("ix_sell_ispay_no", {"sell_no"})}, {}});

    // Purchasing and stock. The goods indexes carry the quantity: the stock
    // statistics sum each movement table per goods item from its index alone.
    t.push_back({"purchar", {c("id", T::Id), c("purchar_no", T::Text), c("date", T::Date), c("supplier_id", T::Int),
                             c("food_id", T::Int), c("quantity", T::Money), c("price", T::Money), c("remarks", T::Text),
                             c("input", T::Text)},
                 {ix("ix_purchar_no", {"purchar_no", "id"}), ix("ix_purchar_date", {"date", "supplier_id"}),
                  ix("ix_purchar_party", {"supplier_id", "date"}), ix("ix_purchar_party_goods", {"supplier_id", "food_id", "id"}),
                  ix("ix_purchar_goods", {"food_id", "date", "quantity"})}, {}});
    t.push_back({"purchar_ispay", {c("id", T::Id), c("purchar_no", T::Text), c("date", T::Date), c("input", T::Text)},
                 {ix("ix_purchar_ispay_no", {"purchar_no"})}, {}});
    t.push_back({"inventory", {c("id", T::Id), c("date", T::Date), c("food_id", T::Int), c("quantity", T::Money),
                               c("remarks", T::Text), c("input", T::Text)},
                 {ix("ix_inventory_date", {"date", "food_id"}), ix("ix_inventory_goods", {"food_id", "date", "quantity"})}, {}});

    // Ledgers. These three are read by column position: the order below is
    // fixed, with the identity last.
    t.push_back({"receivable", {c("date_begin", T::Date), c("date_end", T::Date), c("company", T::Text), c("money", T::Money),
                                c("discount", T::Money, "0"), c("invoice_id", T::Int, "0"), c("info_id", T::Int, "0"),
                                c("interest", T::Float, "0"), c("remarks", T::Text), c("date_commision", T::Date, "'2001-01-01'"),
                                c("inout_category", T::Text), c("operator", T::Text), c("auditor", T::Text), c("id", T::Id)},
                 {ix("ix_receivable_kind", {"inout_category", "date_end"}), ix("ix_receivable_party", {"company", "inout_category"}),
                  ix("ix_receivable_invoice", {"invoice_id"}), ix("ix_receivable_info", {"info_id"}),
                  ix("ix_receivable_commision", {"date_commision"})}, {}});
    // The same layout as receivable without discount and date_commision; the column order is fixed
    // here as well.
    t.push_back({"payment", {c("date_begin", T::Date), c("date_end", T::Date), c("company", T::Text), c("money", T::Money),
                             c("invoice_id", T::Int, "0"), c("info_id", T::Int, "0"), c("interest", T::Float, "0"),
                             c("remarks", T::Text), c("inout_category", T::Text), c("operator", T::Text), c("auditor", T::Text),
                             c("id", T::Id)},
                 {ix("ix_payment_kind", {"inout_category", "date_end"}), ix("ix_payment_party", {"company", "inout_category"}),
                  ix("ix_payment_invoice", {"invoice_id"}), ix("ix_payment_info", {"info_id"})}, {}});
    t.push_back({"invoice", {c("date", T::Date), c("invoice_no", T::Text), c("money", T::Money), c("company", T::Text),
                             c("jin_xiao", T::Text), c("operator", T::Text), c("checker", T::Text), c("id", T::Id)},
                 {ix("ix_invoice_date", {"date", "jin_xiao"}), ix("ix_invoice_party", {"company", "id"})}, {}});
    t.push_back({"info", {c("id", T::Id), c("date", T::Date), c("company", T::Text), c("summary", T::Text, "''"),
                          c("income", T::Money), c("pay", T::Money), c("category", T::Text)},
                 {ix("ix_info_party", {"company", "id"}), ix("ix_info_category", {"category"})}, {}});
    t.push_back({"inout_category", {c("id", T::Id), c("name", T::Text)}, {}, {}});
    // Every company database carries its own mark and version tables, as the registry does.
    t.push_back(markTable());
    t.push_back(versionTable());

    // Tables outside this list (login, user, power, set_other, operator, sell_total, both ispay
    // tables, info, inout_category, mark, version) get neither the version column nor the trigger.
    addVersions(t, {"customer", "supplier", "food_info", "customer_price", "purchar_price", "category",
                    "category_customer", "category_supplier", "employee", "company", "sell", "sell_title",
                    "purchar", "inventory", "receivable", "payment", "invoice"});
    return t;
}

} // namespace

// Dates and date-times are plain text on both backends, so ordering them orders their text. Only
// Id, Money and Float depend on the backend.
QString column_type(Type type, const Backend &b)
{
    switch (type) {
    case Type::Id:
        return b.identityColumn();
    case Type::Int:
        return QStringLiteral("integer");
    case Type::Text:
    case Type::Date:
    case Type::DateTime:
        return QStringLiteral("text");
    case Type::Money:
        return b.moneyType();
    case Type::Float:
        return b.floatType();
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return QStringLiteral("text");
}

const std::vector<Retyped> &retyped_columns()
{
    // One entry, pairing set_other.price_add (Float in makeCompany) with Type::Money and 4. The
    // list is built once and kept.
    static const std::vector<Retyped> columns{{QStringLiteral("set_other"), QStringLiteral("price_add"), Type::Money, 4}};
    return columns;
}

const std::vector<Table> &registry_tables()
{
    // Built on the first call and shared afterwards. C++ runs this initialization once, even when
    // first calls happen concurrently.
    static const std::vector<Table> tables = makeRegistry();
    return tables;
}

const std::vector<Table> &company_tables()
{
    static const std::vector<Table> tables = makeCompany();
    return tables;
}

QString quoted(const QString &table)
{
    // Only the exact name user is quoted. Every other table name goes into statements bare, so
    // none may be a reserved word on either backend.
    if (table == QLatin1String("user"))
        return Backend::userTable();
    return table;
}

QString column_definition(const Column &col, const Backend &backend)
{
    // Example: c("cooperate", T::Int, "1") gives "cooperate integer default 1". The default is
    // pasted in as SQL, so text defaults carry their own quotes.
    QString def = col.name + QLatin1Char(' ') + column_type(col.type, backend);
    if (!col.defaultValue.isEmpty())
        def += QStringLiteral(" default ") + col.defaultValue;
    return def;
}

QString create_index_statement(const Table &table, const Index &index, const Backend &backend)
{
    // Example: the food_info index ("category", "food_id") with nullsFirst gives "create index
    // ix_food_by_category on food_info (K,food_id)", where K is backend.nullsFirstKey("category").
    // There is no "if not exists", so the statement fails when the index is already there.
    QStringList columns = index.columns;
    if (index.nullsFirst && !columns.isEmpty())
        columns[0] = backend.nullsFirstKey(columns.at(0));
    return QStringLiteral("create %1index %2 on %3 (%4)")
        .arg(index.unique ? QStringLiteral("unique ") : QString(), index.name, quoted(table.name),
             columns.join(QLatin1Char(',')));
}

QStringList create_statements(const Table &table, const Backend &backend)
{
    QStringList cols;
    for (const Column &col : table.columns)
        cols << column_definition(col, backend);
    QStringList out;
    out << QStringLiteral("create table %1 (%2)").arg(quoted(table.name), cols.join(QStringLiteral(", ")));
    for (const Index &i : table.indexes)
        out << create_index_statement(table, i, backend);
    if (table.versioned)
        out << backend.rowVersionTrigger(table.name, version_column());
    return out;
}

QStringList shipped_rights()
{
    // The rights a company database ships in its power table, in this order.
    return {QStringLiteral("权限编辑"), QStringLiteral("资产类别编辑"), QStringLiteral("供应商类别编辑"),
            QStringLiteral("客户类别编辑"), QStringLiteral("员工编辑"), QStringLiteral("发票录入"),
            QStringLiteral("发票审核"), QStringLiteral("应付录入"), QStringLiteral("应付审核"),
            QStringLiteral("应收录入"), QStringLiteral("应收审核"), QStringLiteral("应收导入")};
}

} // namespace schema
