#pragma once
// The report windows (stock statistics, gross profit, purchase details): a
// date range and filter combo boxes above a read-only grid, one statement
// per 查询 with every filter bound, the rows into a ReportModel, sorting by a
// header click, export of what the grid shows, and an optional totals line.
// A report builds its designer form, hands the widgets over and gives its
// statement, its row reading and its totals.
#include "purchasing/report_model.h"
#include "sql/sql.h"

#include <QDate>
#include <QMainWindow>

class QComboBox;
class QDateEdit;
class QLabel;
class QSqlQuery;
class QTableView;

class ReportWindow : public QMainWindow {
    Q_OBJECT
public:
    ~ReportWindow() override;

    ReportModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }

    // 查询: runs the statement and fills the grid and the totals line. A
    // failing statement (or one the user stopped) leaves both as they were
    // and shows "错误提示" with the reason; returns false then.
    bool runReport();
    // 导出: the grid as shown (its order, its texts), header first.
    bool exportGrid();

    // The statement of a run and its bound values.
    struct Statement {
        QString text;
        QVariantList values;
    };
    // What 查询 runs with the window's current dates and filters.
    virtual Statement statement() const = 0;

protected:
    struct Spec {
        QString title;    // window title
        QString logWord;  // operation-log word
        QVector<ReportModel::Column> columns;
    };
    ReportWindow(const Spec &spec, QWidget *parent);

    // Called by the report's constructor once its form is built: dates to
    // the default work date, the grid on the model, the title, the log row.
    void setUpWindow(QDateEdit *from, QDateEdit *to, QTableView *view, QLabel *totals);

    // Rows: begin_rows() before the first, read_row() per row (one value per
    // grid column into `cells`), totalsText() for the totals line after the
    // last (not called when the statement failed).
    virtual void begin_rows() {}
    virtual void read_row(const QSqlQuery &q, QVariant *cells) = 0;
    virtual QString totalsText() const { return QString(); }

    QString fromText() const;
    QString toText() const;

    // Fills a filter list from the first column of `statement` (empty values
    // left out) behind an empty "no filter" item; with `completer` the box is
    // editable and finds its texts by any part.
    static void fillFilter(QComboBox *box, const QString &statement, bool completer);
    // " and <expr>=?" with the code of the box's id-name text (0, matching
    // nothing, when it has none), unless the text is blank.
    static void codeFilter(sql::Where &where, const QString &expr, const QComboBox *box);
    // " and <expr>=?" with the box's text as shown, unless it is blank.
    static void textFilter(sql::Where &where, const QString &expr, const QComboBox *box);

private:
    Spec m_spec;
    ReportModel *m_model = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_totals = nullptr;
};
