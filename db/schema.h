#pragma once
// The schema of the registry database (sqldb) and of every company database
// (the template kovra), written once for both backends.
#include <QString>
#include <QStringList>
#include <vector>

class Backend;

namespace schema {

enum class Type {
    Id,        // identity primary key
    Int,       // whole number
    Text,      // free text
    Date,      // text 'yyyy-MM-dd'
    DateTime,  // text 'yyyy-MM-dd hh:mm:ss'
    Money,     // money or quantity: real (SQLite) / numeric(18,4) (PostgreSQL)
    Float,     // a figure kept as computed or as typed (a ratio): real / double precision
};

struct Column {
    QString name;
    Type type;
    QString defaultValue;  // SQL literal, empty for none
};

struct Index {
    QString name;
    QStringList columns;  // columns or expressions
    bool unique = false;
    // A unique index: what its columns hold, as a message names it ("客户编号").
    QString label;
    // Indexes of earlier versions that this one takes the place of.
    QStringList replaces;
    // The first column sorts missing values first, as the lists order it.
    bool nullsFirst = false;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Index> indexes;
    std::vector<QStringList> rows;  // rows the template ships (all columns but the id, as text)
    // Whether rows carry a version (column `ver`, last) that every update
    // raises: the grids compare it before they write over a row.
    bool versioned = false;
};

// The version of the schema this program makes. Every database stores its
// version in table `schema_version`; one made before the table existed
// counts as version 1. Opening an older database brings it up to date.
constexpr int current_version = 6;
inline QString version_table() { return QStringLiteral("schema_version"); }

// The marks that saves leave (Backend::beginStatement): the program's own
// bookkeeping, not the company's data.
inline QString mark_table() { return QStringLiteral("save_mark"); }

// The version column of versioned tables.
inline QString version_column() { return QStringLiteral("ver"); }

// A column whose type a version changed: a database made before `version`
// gets the schema's type for it, its values kept.
struct Retyped {
    QString table;
    QString column;
    Type before;
    int version;
};
const std::vector<Retyped> &retyped_columns();

const std::vector<Table> &registry_tables();
const std::vector<Table> &company_tables();

// Quoted table name as statements must write it ("user" is reserved).
QString quoted(const QString &table);

// create table / create index statements of one table.
QStringList create_statements(const Table &table, const Backend &backend);
// The type a column of `type` has on `backend`.
QString column_type(Type type, const Backend &backend);
// "name type [default …]" of one column.
QString column_definition(const Column &column, const Backend &backend);
// "create [unique] index …" of one index of `table`.
QString create_index_statement(const Table &table, const Index &index, const Backend &backend);

// The rights that table `power` ships with.
QStringList shipped_rights();

} // namespace schema
