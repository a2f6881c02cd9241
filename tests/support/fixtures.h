#pragma once
// The fixtures every test builds on: a logged-in company, its master data and
// document lines, a table whose writes fail, and the helpers that drive
// windows and grids, write files and read printed PDFs. The ledger rows, the
// report-grid helpers, a second workstation and the databases of the older
// release have headers of their own in the same namespace.
#include "testenv.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QPaintEngine>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTableWidget>
#include <QTextItem>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <atomic>

namespace fixtures {

// ---- The session

// A fresh environment holding company "acme" (测试商贸有限公司), copied from
// the one registered once per test program, logged in as its administrator
// (admin/secret), with every dialog answered and recorded. With a valid
// `today` the clock stands at 9:00 on that day; without, it runs.
//
// Usually made in a test's init() and dropped in its cleanup():
//     session = std::make_unique<fixtures::Session>(QDate(2026, 3, 5));
//     QVERIFY2(session->ok(), qPrintable(session->error()));
class Session {
public:
    // A session starts with its company alone: no registry, no template
    // (tests of the login or of registration ask for them with `databases`).
    explicit Session(const QDate &today = QDate(),
                     testenv::Environment::Databases databases = testenv::Environment::Databases::None);
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    testenv::Environment env;
    testenv::Answerer answers;

private:
    QString m_error;
};

// ---- Statements

// Runs a fixture statement; a failure ends the test program with its error.
void exec(const QString &statement, const QVariantList &values = {});
// Runs an insert into `table` as exec() does and returns the newest row's id.
int insert(const QString &table, const QString &statement, const QVariantList &values);
// The first value of a statement as a whole number, -1 when it fails.
int count(const QString &statement, const QVariantList &values = {});
// The first column of every row of `statement`, as texts.
QStringList texts(const QString &statement);
// The version (ver) a stored row carries, -1 when there is no such row.
int version_of(const QString &table, int id);

// ---- Master data, price lists and document lines
//
// A value left out is not written: the column keeps its default (NULL, or 0
// for the goods' sell price and a delivery line's extras). Pass kNull to
// store NULL where the default is 0. Document lines are entered by "admin".

extern const QVariant kNull;

// A customer or supplier; its short name is its name.
void add_customer(int code, const QString &name, const QString &area = QString());
void add_supplier(int code, const QString &name, const QString &category = QString());
// A goods item with its unit, default sell price (customer_price), default
// purchase price (purchar_price) and category.
void add_goods(int code, const QString &name, const QString &unit = QString(), const QVariant &sellPrice = QVariant(),
               const QVariant &buyPrice = QVariant(), const QString &category = QString());
// A quote of a price list: `priceList` is "customer_price" (a customer's
// quotes) or "purchar_price" (a supplier's).
void add_quote(const QString &priceList, int party, int goods, double price, const QString &remarks = QString());

// One delivery-note line (table sell); returns its id. An empty `number`
// stands for the customer's first note of that day, as the window numbers it
// (shd20260305-1-1). The extras are the extra quantity (ispay) and extra
// price (price_add) of the temporary and urgent notes.
int add_sell_line(const QString &number, const QString &date, int customer, int goods, double quantity, double price,
                  const QVariant &extraQuantity = QVariant(), const QVariant &extraPrice = QVariant(),
                  const QString &remarks = QString());
// One purchase-order line (table purchar); returns its id. An empty `number`
// stands for the supplier's first order of that day (cgd20260305-1-1).
int add_purchar_line(const QString &number, const QString &date, int supplier, int goods, double quantity,
                     double price, const QString &remarks = QString());
// One stock gain (quantity above 0) or loss (below 0) (table inventory); returns its id.
int add_inventory_line(const QString &date, int goods, double quantity, const QString &remarks = QString());

// ---- A table read slowly

// While it lives, every row read from `table` takes about `seconds` more (a
// view under the table's name over the table renamed: a server sleeps per
// row, SQLite counts that long); the table is itself again afterwards. It
// counts the rows it served, each once its wait was over: what a read took
// from it, whatever the machine's load made of the seconds. (On SQLite the
// view is read on this program's company connection only.)
class SlowedTable {
public:
    SlowedTable(const QString &table, double seconds);
    ~SlowedTable();
    SlowedTable(const SlowedTable &) = delete;
    SlowedTable &operator=(const SlowedTable &) = delete;
    // The rows served so far.
    int served() const;

private:
    QString m_table;
    void *m_handle = nullptr;  // SQLite: the connection the counting function is made on
    std::atomic<int> m_served{0};
};

// ---- A table that refuses writes

// While it lives, writes to `table` fail (a trigger raises an error): every
// insert, update and delete, or only `operation` ("insert", "update" or
// "delete"). A trigger fires per row on both backends, so a statement that
// touches no row still succeeds. Statement failures are expected for the
// rest of the test. A test that needs the table writable again lets the
// guard go out of scope (a block of its own).
class RefusedWrites {
public:
    explicit RefusedWrites(const QString &table, const QString &operation = QString());
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_table;
    QStringList m_triggers;
    bool m_ok = false;
};

// ---- Windows and grids

// Clicks the push button `name` inside `window`.
void click(QWidget *window, const QString &name);
// Types `text` into the line edit `name` inside `window` as key strokes (replacing its text).
void type(QWidget *window, const QString &name, const QString &text);
// Ticks the check box in `column` of `row`.
void tick(QTableWidget *t, int row, int column = 0);
// The text of a cell, empty where the cell has no item.
QString cell(const QTableWidget *t, int row, int column);
// The texts of one grid column, top to bottom.
QStringList column(const QTableWidget *t, int column);
// The same for a view over a model (the big lists), driven as the user does:
// a tick is the cell made current and Space; a typed cell is its editor
// opened with F2, the text typed and Return.
void tick(QTableView *v, int row, int column);
QStringList column(const QTableView *v, int column);
void type_cell(QTableView *v, int row, int column, const QString &text);
// The text a view's cell shows.
QString cell(const QTableView *v, int row, int column);
bool is_ticked(const QTableView *v, int row, int column);
// The colour a view's cell gives its text (invalid where the cell leaves it to the view).
QColor text_colour(const QTableView *v, int row, int column);
// Whether F2 on a view's cell opens an editor (closed again with Escape).
bool opens_editor(QTableView *v, int row, int column);

// A child widget by object name (ends the test program when missing).
template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}
// The window's grid "tableWidget".
QTableWidget *grid(QWidget *w);
// The window's list "tableWidget" where it is a view over a model.
QTableView *list_view(QWidget *w);

// ---- Search texts

// Parties or goods 1 to 6 whose names hold the characters a search pattern
// treats specially (%, _ and \), and names such a pattern would also match.
QStringList wildcard_names();
// A search text among those names and the codes it must list, in code order.
struct Search {
    QString tag;
    QString keyword;
    QStringList codes;
};
QVector<Search> wildcard_searches();

// A turn of the mouse wheel (one notch, towards the user) over the
// middle of `w`, as the user turns it: to the widget under the pointer, on
// to its parents while none takes it, the focus given on the way to one
// whose policy says so.
void turn_wheel(QWidget *w);

// A paint device that records the texts and lines painted on it (96 dpi, A4).
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override { texts.append({p, item.text()}); }
    void drawLines(const QLineF *l, int n) override
    {
        for (int i = 0; i < n; ++i)
            lines << l[i];
    }
    void drawLines(const QLine *l, int n) override
    {
        for (int i = 0; i < n; ++i)
            lines << QLineF(l[i]);
    }
    void drawRects(const QRectF *r, int n) override
    {
        for (int i = 0; i < n; ++i)
            rects << r[i];
    }
    void drawRects(const QRect *r, int n) override
    {
        for (int i = 0; i < n; ++i)
            rects << QRectF(r[i]);
    }
    Type type() const override { return QPaintEngine::User; }

    QVector<QPair<QPointF, QString>> texts;
    QVector<QLineF> lines;
    QVector<QRectF> rects;

    // The texts drawn with their baseline between y0 and y1.
    QStringList textsBetween(double y0, double y1) const
    {
        QStringList out;
        for (const auto &t : texts)
            if (t.first.y() > y0 && t.first.y() < y1)
                out << t.second;
        return out;
    }
    QStringList allTexts() const
    {
        QStringList out;
        for (const auto &t : texts)
            out << t.second;
        return out;
    }
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return 794;
        case PdmHeight:
            return 1123;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

// ---- Files and printed PDFs

// Writes a file into the working directory; returns its path.
QString write_file(const QString &name, const QByteArray &bytes);
QByteArray read_file(const QString &path);
// While it lives, no file of this process grows beyond `bytes`: a write past
// that fails part-way, as on a full disk (a file-size limit, which holds for
// root as well). Keep it around the one action under test: the test log and
// the databases are files too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    unsigned long long m_soft = 0;
};
// While it lives, this thread (and the threads it starts from now on) has
// root's rights over files set aside, as far as `which` says: Owner, the
// right to change the permissions of a file of another user; Files, also
// the rights to read and write what the permissions refuse. A test run as
// root meets a file or folder as its owner would. ok() is false where they
// cannot be set aside (then nothing changed).
class WithoutRootRights {
public:
    enum Which { Owner, Files };
    explicit WithoutRootRights(Which which = Files);
    ~WithoutRootRights();
    WithoutRootRights(const WithoutRootRights &) = delete;
    WithoutRootRights &operator=(const WithoutRootRights &) = delete;
    bool ok() const { return m_ok; }

private:
    quint32 m_kept[6] = {};  // the two capability sets as they were
    bool m_ok = false;
};

// ---- Damaged database files (SQLite)

// How a database file is damaged: emptied to 0 bytes, a text written in its
// place, the first page of a table with every bit flipped, or cut off in
// the middle of a page.
enum class Damage { Emptied, Text, PageFlipped, CutShort };
// Damages the SQLite file of the logical database `name` as `how` says (for
// PageFlipped, the first page of `table`: its rows, written out of the
// write-ahead log first) and returns the file's path. A connection of the
// program may stay open on it: it meets the damage at its next read.
QString damage_database(const QString &name, Damage how, const QString &table = QString());

// Number of pages of a PDF file (0 when it does not exist).
int pdf_pages(const QString &path);
// The text layer of a PDF file, as pdftotext reads it (empty when it cannot be read).
QString pdf_text(const QString &path);
// The words of the first page of a PDF file with where each stands, in
// points from the paper's top left corner (none when it cannot be read).
struct PdfWord {
    QString text;
    QRectF box;
};
QVector<PdfWord> pdf_words(const QString &path);

} // namespace fixtures
