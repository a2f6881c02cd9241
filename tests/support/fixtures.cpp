/*
 * Sets up test fixtures: a logged-in session, SQL helpers that end the program when a statement
 * fails, and a column-by-column row builder behind the master-data and document-line adders. Two
 * guards alter the schema while they live. SlowedTable puts a counting, delaying view in place of
 * a renamed table, and RefusedWrites adds triggers that raise errors. Widget helpers drive
 * buttons, line edits and grids through real key events. Further helpers change process limits and
 * thread capabilities, damage SQLite files in place, and read printed PDFs through the external
 * pdftotext tool.
 */
#include "fixtures.h"

#include "grids/grid.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/clock.h"
#include "sql/sql.h"
#include "sql_checks.h"

#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTableView>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <cstring>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fixtures {

// ---- The session

Session::Session(const QDate &today, testenv::Environment::Databases databases) : env(databases)
{
    // The steps run in order and stop at the first failure, whose message becomes m_error. The
    // clock is fixed only after a successful login and only for a valid date; an invalid date
    // leaves it running.
    if (!env.ok())
        m_error = env.error();
    else if (env.addCompany() != QLatin1String("acme"))
        m_error = QStringLiteral("company registration failed");
    else if (!env.login())
        m_error = QStringLiteral("login failed");
    else if (today.isValid())
        clock_seam::set_fixed(QDateTime(today, QTime(9, 0)));
}

// ---- Statements

void exec(const QString &statement, const QVariantList &values)
{
    QString error;
    // qFatal ends the whole test program, so a fixture can never half-build its data and let a
    // test go on.
    if (!sql::exec(statement, values, &error))
        qFatal("fixture failed: %s", qPrintable(error));
}

int insert(const QString &table, const QString &statement, const QVariantList &values)
{
    exec(statement, values);
    // The id is read back as max(id) of the same table right after the insert, so the caller gets
    // the highest id there.
    return sql::scalar(QStringLiteral("select max(id) from %1").arg(table)).toInt();
}

int count(const QString &statement, const QVariantList &values)
{
    // -1 is the fallback handed to sql::scalar, so a failing statement is told apart from a real
    // count of 0.
    return sql::scalar(statement, values, -1).toInt();
}

QStringList texts(const QString &statement)
{
    QStringList out;
    // Only column 0 of each row is kept; a NULL value turns into an empty text.
    for (const sql::Row &r : sql::rows(statement))
        out << r.value(0).toString();
    return out;
}

int version_of(const QString &table, int id)
{
    // The table name is spliced into the text while the id is bound, so only `table` must be a
    // trusted identifier.
    return sql::scalar(QStringLiteral("select ver from %1 where id=?").arg(table), {id}, -1).toInt();
}

// ---- Master data, price lists and document lines

const QVariant kNull = QVariant(QVariant::Double);

namespace {

// Inserts one row into `table` with the columns whose value was given (a
// valid QVariant, a non-null text); returns its id.
class Row {
public:
    explicit Row(const QString &table) : m_table(table) {}
    Row &set(const QString &column, const QVariant &value)
    {
        // The default QVariant() and a null QString() are both skipped, leaving the column's
        // default. kNull is a valid but null Double, so it is kept and binds NULL. An empty but
        // non-null "" is also kept.
        if (value.isValid() && !(value.type() == QVariant::String && value.toString().isNull())) {
            m_columns << column;
            m_values << value;
        }
        return *this;
    }
    int insert() const
    {
        // One "?" per chosen column, so value i binds to column i in the order set() was called.
        QStringList marks;
        for (int i = 0; i < m_columns.size(); ++i)
            marks << QStringLiteral("?");
        return fixtures::insert(m_table,
                                QStringLiteral("insert into %1 (%2) values (%3)")
                                    .arg(m_table, m_columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                m_values);
    }

private:
    QString m_table;
    QStringList m_columns;
    QVariantList m_values;
};

// The number the window gives the first note of `party` on `date` (yyyy-MM-dd).
QString firstNumber(const QString &prefix, const QString &date, int party)
{
    // The first arg() fills the prefix and the date with its hyphens removed; the second fills the
    // party. With prefix shd and party 7 the result is shd, then the date digits, then -7-1.
    return QStringLiteral("%1%2-%3-1").arg(prefix, QString(date).remove(QLatin1Char('-'))).arg(party);
}

} // namespace

void add_customer(int code, const QString &name, const QString &area)
{
    // The name goes into both customer_name and short_name; an area left as QString() is not
    // written.
    Row(QStringLiteral("customer"))
        .set(QStringLiteral("customer_id"), code)
        .set(QStringLiteral("customer_name"), name)
        .set(QStringLiteral("short_name"), name)
        .set(QStringLiteral("area"), area)
        .insert();
}

void add_supplier(int code, const QString &name, const QString &category)
{
    Row(QStringLiteral("supplier"))
        .set(QStringLiteral("supplier_id"), code)
        .set(QStringLiteral("supplier_name"), name)
        .set(QStringLiteral("short_name"), name)
        .set(QStringLiteral("category"), category)
        .insert();
}

void add_goods(int code, const QString &name, const QString &unit, const QVariant &sellPrice,
               const QVariant &buyPrice, const QString &category)
{
    // A price left as QVariant() is skipped, so the sell price keeps its column default.
    Row(QStringLiteral("food_info"))
        .set(QStringLiteral("food_id"), code)
        .set(QStringLiteral("food_name"), name)
        .set(QStringLiteral("unit"), unit)
        .set(QStringLiteral("customer_price"), sellPrice)
        .set(QStringLiteral("purchar_price"), buyPrice)
        .set(QStringLiteral("category"), category)
        .insert();
}

void add_quote(const QString &priceList, int party, int goods, double price, const QString &remarks)
{
    // The list name is both the target table and the switch for the party column, so any other
    // name would insert into an unknown table.
    if (priceList != QLatin1String("customer_price") && priceList != QLatin1String("purchar_price"))
        qFatal("no price list %s", qPrintable(priceList));
    // Quotes in customer_price are keyed by customer_id, and quotes in purchar_price by
    // supplier_id.
    Row(priceList)
        .set(priceList == QLatin1String("customer_price") ? QStringLiteral("customer_id")
                                                          : QStringLiteral("supplier_id"),
             party)
        .set(QStringLiteral("food_id"), goods)
        .set(QStringLiteral("price"), price)
        .set(QStringLiteral("remarks"), remarks)
        .insert();
}

int add_sell_line(const QString &number, const QString &date, int customer, int goods, double quantity, double price,
                  const QVariant &extraQuantity, const QVariant &extraPrice, const QString &remarks)
{
    // An empty number takes the window's first-note form with prefix shd. Extras left as
    // QVariant() are not written, so ispay and price_add keep their defaults.
    return Row(QStringLiteral("sell"))
        .set(QStringLiteral("sell_no"), number.isEmpty() ? firstNumber(QStringLiteral("shd"), date, customer) : number)
        .set(QStringLiteral("date"), date)
        .set(QStringLiteral("customer_id"), customer)
        .set(QStringLiteral("food_id"), goods)
        .set(QStringLiteral("quantity"), quantity)
        .set(QStringLiteral("price"), price)
        .set(QStringLiteral("remarks"), remarks)
        .set(QStringLiteral("input"), QStringLiteral("admin"))
        .set(QStringLiteral("ispay"), extraQuantity)
        .set(QStringLiteral("price_add"), extraPrice)
        .insert();
}

int add_purchar_line(const QString &number, const QString &date, int supplier, int goods, double quantity,
                     double price, const QString &remarks)
{
    // Same as a sell line with prefix cgd and supplier_id, and there are no extra columns.
    return Row(QStringLiteral("purchar"))
        .set(QStringLiteral("purchar_no"),
             number.isEmpty() ? firstNumber(QStringLiteral("cgd"), date, supplier) : number)
        .set(QStringLiteral("date"), date)
        .set(QStringLiteral("supplier_id"), supplier)
        .set(QStringLiteral("food_id"), goods)
        .set(QStringLiteral("quantity"), quantity)
        .set(QStringLiteral("price"), price)
        .set(QStringLiteral("remarks"), remarks)
        .set(QStringLiteral("input"), QStringLiteral("admin"))
        .insert();
}

int add_inventory_line(const QString &date, int goods, double quantity, const QString &remarks)
{
    return Row(QStringLiteral("inventory"))
        .set(QStringLiteral("date"), date)
        .set(QStringLiteral("food_id"), goods)
        .set(QStringLiteral("quantity"), quantity)
        .set(QStringLiteral("remarks"), remarks)
        .set(QStringLiteral("input"), QStringLiteral("admin"))
        .insert();
}

// ---- A table that refuses writes

namespace {

// served_row(x): x, the row's wait over, counted (SQLite; the count is the
// function's own data).
void servedRow(sqlite3_context *context, int, sqlite3_value **argv)
{
    // The user data is the address of m_served given at registration; it is incremented atomically
    // because the view may be read from another thread.
    static_cast<std::atomic<int> *>(sqlite3_user_data(context))->fetch_add(1);
    // The argument is returned unchanged, so the view's condition sees the computed count.
    sqlite3_result_value(context, argv[0]);
}

sqlite3 *sqliteHandle()
{
    // The driver handle's type name is checked before the cast; on any other driver the result is
    // nullptr and the constructor aborts.
    const QSqlDatabase db = QSqlDatabase::database();
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace

SlowedTable::SlowedTable(const QString &table, double seconds) : m_table(table)
{
    // The table is renamed first so the view can take its name, and every read of `table` then
    // goes through the view.
    exec(QStringLiteral("alter table %1 rename to %1_rows").arg(table));
    if (testenv::is_postgres()) {
        // (A sequence counts whatever becomes of the statement: it is not rolled back.)
        exec(QStringLiteral("drop sequence if exists slowed_served"));
        // nextval runs after pg_sleep inside slow_row, so a row is counted only once its wait is
        // over.
        exec(QStringLiteral("create sequence slowed_served"));
        exec(QStringLiteral("create or replace function slow_row(s float8) returns boolean language plpgsql as $$ "
                            "begin perform pg_sleep(s); perform nextval('slowed_served'); return true; end $$"));
        // slow_row always returns true, so the where clause keeps every row and only adds the
        // delay.
        exec(QStringLiteral("create view %1 as select * from %1_rows where slow_row(%2)").arg(table).arg(seconds));
    } else {
        auto *handle = sqliteHandle();
        // m_served is registered as the function's user data; without the function the view could
        // not be created, so the program ends.
        if (!handle
            || sqlite3_create_function_v2(handle, "served_row", 1, SQLITE_UTF8, &m_served, &servedRow, nullptr,
                                          nullptr, nullptr)
                != SQLITE_OK)
            qFatal("fixture failed: no counting function on the connection");
        // The handle is kept so the destructor unregisters on the same connection. In the view,
        // each row counts from 1 to seconds×5,000,000 where n exceeds its id. With 0.5 seconds the
        // limit is 2,500,000, so row id 3 counts 2,499,997, which is above 0, and the row passes
        // once served_row has counted it.
        m_handle = handle;
        // About a second for every 5,000,000 steps on these machines. (The
        // count takes the wait's outcome, so it counts a row once it is done.)
        exec(QStringLiteral("create view %1 as select t.* from %1_rows t where served_row((with recursive c(n) as "
                            "(select 1 union all select n+1 from c where n<%2) select count(*) from c where n>t.id))>0")
                 .arg(table)
                 .arg(qint64(seconds * 5000000)));
    }
}

SlowedTable::~SlowedTable()
{
    // The view must be dropped before the rename back, since it holds the table's name.
    exec(QStringLiteral("drop view %1").arg(m_table));
    exec(QStringLiteral("alter table %1_rows rename to %1").arg(m_table));
    if (testenv::is_postgres())
        exec(QStringLiteral("drop sequence if exists slowed_served"));
    else if (m_handle)
        sqlite3_create_function_v2(static_cast<sqlite3 *>(m_handle), "served_row", 1, SQLITE_UTF8, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
}

int SlowedTable::served() const
{
    if (!testenv::is_postgres())
        return m_served.load();
    // is_called is false until the first nextval, so no rows served reads 0 rather than the
    // sequence's start value.
    return sql::scalar(QStringLiteral("select case when is_called then last_value else 0 end from slowed_served"))
        .toInt();
}

RefusedWrites::RefusedWrites(const QString &table, const QString &operation) : m_table(table)
{
    // Failures are declared expected before anything else, even when trigger creation fails
    // further on.
    testenv::expect_sql_failures();
    // The raw name is used in the trigger name, while the backend's quoted form is used where the
    // table is addressed.
    const QString quoted = table == QLatin1String("user") ? Backend::userTable() : table;
    const QStringList operations = operation.isEmpty()
        ? QStringList{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")}
        : QStringList{operation};
    // PostgreSQL triggers need a function to call; if it cannot be made, m_ok stays false and no
    // trigger exists.
    if (testenv::is_postgres()
        && !sql::exec(QStringLiteral("create or replace function refuse_write() returns trigger language plpgsql "
                                     "as $$ begin raise exception 'write refused'; end $$")))
        return;
    for (const QString &op : operations) {
        // For example, table sell with insert gives refuse_sell_insert.
        const QString trigger = QStringLiteral("refuse_%1_%2").arg(table, op);
        const QString statement = testenv::is_postgres()
            ? QStringLiteral("create trigger %1 before %2 on %3 for each row execute function refuse_write()")
            : QStringLiteral("create trigger %1 before %2 on %3 begin select raise(abort,'write refused'); end");
        // On a failure m_triggers holds only the triggers already made, so the destructor drops
        // just those and m_ok stays false.
        if (!sql::exec(statement.arg(trigger, op, quoted)))
            return;
        m_triggers << trigger;
    }
    m_ok = true;
}

RefusedWrites::~RefusedWrites()
{
    // PostgreSQL names a trigger together with its table when dropping it; SQLite needs the
    // trigger name alone.
    const QString quoted = m_table == QLatin1String("user") ? Backend::userTable() : m_table;
    for (const QString &trigger : m_triggers)
        sql::exec(testenv::is_postgres() ? QStringLiteral("drop trigger if exists %1 on %2").arg(trigger, quoted)
                                         : QStringLiteral("drop trigger if exists %1").arg(trigger));
}

// ---- Windows and grids

void click(QWidget *window, const QString &name)
{
    auto *b = window->findChild<QPushButton *>(name);
    // When the button is missing, the macro records a failure and returns before any click.
    QVERIFY2(b, qPrintable(name));
    b->click();
}

static void typeInto(QLineEdit *e, const QString &text)
{
    // The old text is cleared first, so the keys replace it instead of appending.
    e->clear();
    // QTest::keyClicks knows only ASCII keys; other characters go as key events carrying their text.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(e, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void type(QWidget *window, const QString &name, const QString &text)
{
    auto *e = window->findChild<QLineEdit *>(name);
    QVERIFY2(e, qPrintable(name));
    typeInto(e, text);
}

void tick(QTableWidget *t, int row, int column)
{
    // The check state is set directly on the item, with no key or mouse event.
    QTableWidgetItem *item = t->item(row, column);
    QVERIFY(item);
    item->setCheckState(Qt::Checked);
}

QString cell(const QTableWidget *t, int row, int column)
{
    return grid::text(t, row, column);
}

QStringList column(const QTableWidget *t, int column)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << grid::text(t, r, column);
    return out;
}

void tick(QTableView *v, int row, int column)
{
    // Space toggles the state, so a cell that is already ticked becomes unticked and the QCOMPARE
    // fails.
    const QModelIndex cell = v->model()->index(row, column);
    QVERIFY(cell.isValid());
    v->setCurrentIndex(cell);
    QTest::keyClick(v, Qt::Key_Space);
    QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

QStringList column(const QTableView *v, int column)
{
    QStringList out;
    // Each cell is read through the display role by cell() below.
    for (int r = 0; r < v->model()->rowCount(); ++r)
        out << cell(v, r, column);
    return out;
}

void type_cell(QTableView *v, int row, int column, const QString &text)
{
    const QModelIndex cell = v->model()->index(row, column);
    QVERIFY(cell.isValid());
    v->setCurrentIndex(cell);
    // F2 opens the delegate's editor, and indexWidget returns that editor.
    QTest::keyClick(v, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(v->indexWidget(cell));
    QVERIFY2(editor, "no editor opened on the cell");
    typeInto(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text once the key is through.
    QCoreApplication::processEvents();
    // The editor must be closed once Return has committed its text.
    QVERIFY(!v->indexWidget(cell));
}

QString cell(const QTableView *v, int row, int column)
{
    return v->model()->index(row, column).data().toString();
}

bool is_ticked(const QTableView *v, int row, int column)
{
    // A partially checked cell counts as not ticked.
    return v->model()->index(row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QColor text_colour(const QTableView *v, int row, int column)
{
    const QVariant colour = v->model()->index(row, column).data(Qt::ForegroundRole);
    // The foreground role's brush is reduced to its colour; no brush gives an invalid QColor.
    return colour.isValid() ? colour.value<QBrush>().color() : QColor();
}

bool opens_editor(QTableView *v, int row, int column)
{
    const QModelIndex cell = v->model()->index(row, column);
    v->setCurrentIndex(cell);
    // A cell that is not editable opens no editor, and the result is false.
    QTest::keyClick(v, Qt::Key_F2);
    QWidget *editor = v->indexWidget(cell);
    if (!editor)
        return false;
    // Escape closes the editor without committing, and processEvents lets it be removed before
    // returning.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    return true;
}

QTableWidget *grid(QWidget *w)
{
    // grid() and list_view() look up the same object name under different types, and child() ends
    // the program when the type does not match.
    return child<QTableWidget>(w, "tableWidget");
}

QTableView *list_view(QWidget *w)
{
    return child<QTableView>(w, "tableWidget");
}

// ---- Search texts

QStringList wildcard_names()
{
    // A name's position is its code, 1 to 6.
    return {QStringLiteral("五折%价"), QStringLiteral("A_B"), QStringLiteral("C\\D"),
            QStringLiteral("AxB"), QStringLiteral("五折x价"), QStringLiteral("CD")};
}

QVector<Search> wildcard_searches()
{
    // Every expectation assumes literal matching. "_" lists only code 2, although as a wildcard it
    // would match all six. "a_b" finds A_B regardless of case but not AxB (code 4). "\\%" lists
    // none, since no name holds a backslash followed by %.
    return {{QStringLiteral("percent"), QStringLiteral("%"), {"1"}},
            {QStringLiteral("percent inside"), QStringLiteral("折%价"), {"1"}},
            {QStringLiteral("underscore"), QStringLiteral("_"), {"2"}},
            {QStringLiteral("underscore inside, other case"), QStringLiteral("a_b"), {"2"}},
            {QStringLiteral("backslash"), QStringLiteral("\\"), {"3"}},
            {QStringLiteral("backslash inside"), QStringLiteral("C\\D"), {"3"}},
            {QStringLiteral("backslash before a wildcard"), QStringLiteral("\\%"), {}}};
}

void turn_wheel(QWidget *w)
{
    // childAt returns the deepest child at the middle, and the point is mapped into that child's
    // coordinates.
    const QPoint middle = w->rect().center();
    QWidget *under = w->childAt(middle);
    QWidget *target = under ? under : w;
    const QPointF at = target->mapFrom(w, middle);
    // A delta of -120 on the y axis is one notch turned towards the user.
    QWheelEvent wheel(at, target->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As the window system sends it (only such a wheel is passed on, and
    // gives the focus to a widget that takes it so), as QTest sends its clicks.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify() on the application runs the usual delivery, so the event passes to the parents when
    // the target ignores it.
    qApp->notify(target, &wheel);
}

// ---- Files and printed PDFs

QString write_file(const QString &name, const QByteArray &bytes)
{
    // Truncate replaces any earlier file; a short write is treated as a failure and ends the
    // program.
    const QString path = QDir::current().absoluteFilePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which makes pdf_pages() return 0.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // (A write past the limit fails with EFBIG: the program itself ignores
    // the signal the system sends with it, init_application.)
    rlimit limit{};
    // Only the soft limit changes; the hard limit stays, so a request above it fails and ok() is
    // false.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_soft = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // The old soft limit is put back only when the constructor changed it.
    if (m_ok) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(m_soft);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

WithoutRootRights::WithoutRootRights(Which which)
{
    // Version 3 uses two data words per set; pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct kept[2] = {};
    if (syscall(SYS_capget, &header, kept) != 0)
        return;
    // m_kept holds effective, permitted and inheritable for both words, so six 32-bit values.
    static_assert(sizeof(kept) == sizeof(m_kept), "two sets of three words");
    memcpy(m_kept, kept, sizeof(kept));
    __user_cap_data_struct less[2] = {kept[0], kept[1]};
    // These capabilities all lie in the first word. Only the effective set is narrowed; permitted
    // stays, which lets the destructor raise them again.
    less[0].effective &= ~(1u << CAP_FOWNER);
    if (which == Files)
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_ok = syscall(SYS_capset, &header, less) == 0;
}

WithoutRootRights::~WithoutRootRights()
{
    if (!m_ok)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct kept[2] = {};
    memcpy(kept, m_kept, sizeof(kept));
    syscall(SYS_capset, &header, kept);
}

QString damage_database(const QString &name, Damage how, const QString &table)
{
    // The path comes from the configured SQLite file of `name`, whichever way the file is damaged.
    const QString path = db_config().sqliteFile(name);
    qint64 at = 0, length = 0;
    if (how == Damage::PageFlipped) {
        TemporaryConnection conn;
        QString error;
        if (!configure_and_open(conn.db(), name, &error))
            qFatal("cannot open %s: %s", qPrintable(name), qPrintable(error));
        // Every row in the file itself, where the bits are flipped.
        sql::exec(QStringLiteral("pragma wal_checkpoint(truncate)"), {}, nullptr, conn.db());
        const int page = sql::scalar(QStringLiteral("select rootpage from sqlite_master where name=?"), {table}, 0,
                                     conn.db()).toInt();
        length = sql::scalar(QStringLiteral("pragma page_size"), {}, 0, conn.db()).toInt();
        // rootpage 1 is the schema page, and 0 is the fallback for a missing table, so both are
        // refused.
        if (page <= 1 || length <= 0)
            qFatal("no table %s in %s", qPrintable(table), qPrintable(name));
        // Pages are numbered from 1. For example, rootpage 3 with page size 4096 starts at byte
        // 8192.
        at = (page - 1) * length;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    bool done = false;
    switch (how) {
    case Damage::Emptied:
        // Emptied and Text both start by cutting the file to zero bytes.
        done = f.resize(0);
        break;
    case Damage::Text:
        done = f.resize(0) && f.write("这不是数据库，是一段文字。\n") > 0;
        break;
    case Damage::PageFlipped: {
        f.seek(at);
        QByteArray page = f.read(length);
        // Every byte of the page is inverted, so every bit on it flips.
        for (char &c : page)
            c = char(~c);
        done = f.seek(at) && f.write(page) == length;
        break;
    }
    case Damage::CutShort:
        // Half the size plus 100 bytes: a 40,960-byte file becomes 20,580, which is 100 bytes into
        // its sixth 4096-byte page.
        done = f.resize(f.size() / 2 + 100);
        break;
    }
    // flush pushes the bytes out, so a connection still open on the file sees the damage at its
    // next read.
    if (!done || !f.flush())
        qFatal("cannot damage %s", qPrintable(path));
    return path;
}

int pdf_pages(const QString &path)
{
    const QByteArray data = read_file(path);
    int pages = 0;
    // Both spellings of the page type are counted. A match followed by "s" is the /Pages tree node
    // and is skipped; a match at the very end of the data counts.
    for (const QByteArray key : {QByteArray("/Type /Page"), QByteArray("/Type/Page")})
        for (int at = data.indexOf(key); at >= 0; at = data.indexOf(key, at + 1))
            if (data.mid(at + key.size(), 1) != "s")
                ++pages;
    return pages;
}

QString pdf_text(const QString &path)
{
    QProcess p;
    // "-" sends the text to standard output; a missing tool or a run longer than 30 seconds gives
    // an empty result.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QVector<PdfWord> pdf_words(const QString &path)
{
    QProcess p;
    // -bbox writes an HTML listing of the first page's words with their boxes.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    // <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QVector<PdfWord> words;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Captures 1 and 2 are the box's top-left corner, 3 and 4 its bottom-right, and 5 is the
        // word.
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace fixtures
