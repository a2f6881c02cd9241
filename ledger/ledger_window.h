#pragma once
// The ledger window: a grid over one ledger table (LedgerModel, manual
// submit) with a query panel, an entry form, and the operations every ledger
// shares — entry ("确定") with the period-overlap notice, row checks, save,
// revert, query with totals, audit and revoke, delete, and interest for late
// receipt or payment. A ledger says what differs in a Spec (which column
// holds what, headers, rights, query fields, totals) and through a few hooks:
// its own entry (the invoice register enters dated invoices, not periods),
// extra row checks, the rows shown after a save, and the party a double-click
// chooses.
#include "sql/sql.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_report.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QModelIndex>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QVector>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

class LedgerWindow : public QMainWindow {
    Q_OBJECT
public:
    // Which model column holds what; -1 where the ledger has no such column.
    struct Columns {
        int begin = -1;       // first day of the period (a dated register: its date)
        int end = -1;         // last day of the period
        int company = -1;     // the party as id-name text
        int money = -1;       // the amount the totals add
        int discount = -1;
        int invoiceId = -1;   // bound invoice (0 = none)
        int infoId = -1;      // bound funds record (0 = none)
        int interest = -1;
        int remarks = -1;
        int commission = -1;  // commission date
        int kind = -1;
        int enteredBy = -1;
        int auditor = -1;     // empty or NULL = not audited
    };
    // A choice of the query's 查询字段.
    struct QueryField {
        QString text;    // the item of the 查询字段 box
        QString column;  // the table column searched
        bool amount;     // the whole part of an amount; else the text as typed
    };
    // One figure of the totals line after 撤销 and 删除.
    struct Sum {
        int column;
        QString label;
    };
    struct Spec {
        QString table;
        Columns col;
        QStringList headers;             // of columns 0, 1, … up to the identity
        QVector<int> wideColumns;        // 200 wide; the others 100
        QVector<int> readOnlyColumns;
        QVector<int> amountColumns;      // typed amounts, read by read_number
        QVector<int> dateColumns;        // typed dates, checked at save
        QVector<int> requiredColumns;    // refused at save when empty
        QString periodColumn;            // the query's period applies to it
        QString kindColumn;              // SQL name of the kind column
        QString anyKind;                 // the kind item meaning every kind (empty: the kind always filters)
        QVector<QueryField> queryFields; // an unknown item searches as the last one
        QString entryRight;
        QString auditRight;
        QString entryEmptyText;          // 确定 without amount or party
        QVector<Sum> revertSums;
        QMap<int, QVariant> newRowValues; // cells an appended row starts with
        ledger_report::Content report;   // what 预览 and 打印 print
    };
    // The form's widgets the base drives (null where a ledger has none).
    struct Widgets {
        QTableView *view = nullptr;
        QLabel *totals = nullptr;
        QProgressBar *progress = nullptr;
        QComboBox *queryKind = nullptr;
        QDateEdit *queryFrom = nullptr;
        QDateEdit *queryTo = nullptr;
        QComboBox *queryField = nullptr;
        QComboBox *queryText = nullptr;
        QPushButton *queryButton = nullptr;
        QComboBox *entryKind = nullptr;
        QDateEdit *entryBegin = nullptr;
        QDateEdit *entryEnd = nullptr;
        QComboBox *entryParty = nullptr;
        QLineEdit *entryAmount = nullptr;
        QLineEdit *entryRemarks = nullptr;
    };
    // Page values of the ledger report: one print column per model column
    // before the identity, and the serial column.
    using ReportLayout = ledger_report::Layout;

    ~LedgerWindow() override;

    const Spec &spec() const { return m_spec; }
    LedgerModel *model() const { return m_model; }
    const ReportLayout &report_layout() const { return m_report; }
    // The kind this window shows (empty when its kind word matched no kind).
    QString kind_name() const { return m_kindName; }
    QString totalsText() const;

    // The operations behind the buttons (tests call them as the user would).
    virtual void enter();        // 确定
    void save();                 // 保存
    void saveInPlace();        // the context menu's 保存
    void revertChanges();       // 撤销
    void query();                // 查询
    void audit();                // 审核
    void unaudit();              // 反审
    void deleteCurrentRow();   // 删除
    // Every grid row passes the row checks; otherwise one warning names the
    // first failing row and false is returned. Changes no cell.
    bool checkGrid();
    // Interest of late receipt (payment) for rows bound to a funds record.
    void updateInterest(const QVector<int> &rows);
    // The Delete key on a funds or invoice cell: nothing bound (0), the row
    // changed, its interest following. False when the current cell is no
    // such cell or its row may not change (audited: said so).
    bool unbindCurrentCell();

    // The ruled report of every row the grid lists as stored (no unsaved edit
    // is in the model when it is asked for).
    print::Report makeReport();
    // 预览 and 打印: unsaved edits are given up first, when the user agrees
    // (otherwise nothing is printed). printReport returns the pages printed.
    void previewReport();
    int printReport();
    // 导出: every column before the identity, every row the grid lists.
    bool exportRows();

    // Asks "有未保存的修改，是否放弃？" when the grid holds unsaved edits; true
    // when there are none or the user gives them up. (The one place this
    // window asks it.)
    bool confirmDiscardUnsaved();

    // Whether a row is audited.
    bool audited(int row) const;

protected:
    LedgerWindow(const Spec &spec, QWidget *parent);

    // A ledger's constructor hands over its form's widgets first, then sets
    // its party list and kind, installs its own editors, and calls
    // setUpLedger: the other editors, view, first load, totals, context menu,
    // progress bar.
    void bindWidgets(const Widgets &w) { m_w = w; }
    // The hand-over of the grid and the query row, named alike in every ledger form.
    template <class Form>
    static Widgets queryFormWidgets(const Form *ui)
    {
        Widgets w;
        w.view = ui->tableView;
        w.totals = ui->label;
        w.progress = ui->progressBar;
        w.queryKind = ui->comboBox_4;
        w.queryFrom = ui->dateEdit_2;
        w.queryTo = ui->dateEdit_3;
        w.queryField = ui->comboBox;
        w.queryText = ui->comboBox_5;
        w.queryButton = ui->pushButton_7;
        return w;
    }
    // The hand-over of the receivable and payable forms, whose entry rows are named alike too.
    template <class Form>
    static Widgets ledgerFormWidgets(const Form *ui)
    {
        Widgets w = queryFormWidgets(ui);
        w.entryKind = ui->comboBox_3;
        w.entryBegin = ui->dateEdit;
        w.entryEnd = ui->dateEdit_4;
        w.entryParty = ui->comboBox_2;
        w.entryAmount = ui->lineEdit_3;
        w.entryRemarks = ui->lineEdit_2;
        return w;
    }
    void setUpLedger();
    // The kind row for `word` into both kind boxes, the title from `titles`
    // (one per kind word); nothing when the word is no kind word.
    void setKind(const QString &word, const QStringList &titles);
    // The parties of the entry form (and of the query's content box, unless
    // `entryOnly`): an empty item, then the parties, found by any part.
    void setPartyList(const QStringList &parties, bool entryOnly = false);
    const QStringList &parties() const { return m_parties; }
    const Widgets &widgets() const { return m_w; }
    static void setIcons(const QVector<QPair<QAbstractButton *, QStyle::StandardPixmap>> &icons);

    // 确定 of a period ledger: checks, overlap notice, one appended row.
    void enterPeriod();
    // The checks of an entry form: the party, the amount and the `others`
    // filled in, the amount a number, the party one of the list. False after
    // the warning that says what is wrong.
    bool readEntry(const QString &party, const QString &amountText, const QStringList &others, double *amount);
    // Appends an unsaved row with `cells` (and the spec's new-row values).
    int appendRow(const QMap<int, QVariant> &cells);
    // Called once before the rows are checked (a ledger may read what its
    // row checks need in one statement).
    virtual void prepareRowChecks();
    // A further check of one row at save (the first failing row is named).
    virtual bool checkRow(int row, QString *message) const;
    // The rows the grid shows after 保存.
    virtual sql::Where savedRowsWhere() const;
    // The rows 查询 (and the first load) shows.
    virtual sql::Where queryWhere() const;
    // A double-click chose the party of a row.
    virtual void partyChosen(const QString &company);

    void showLoadTotals();
    void showEntryTotals();
    void showRevertTotals();
    double sum(int column) const;

    // 保存 of every pending edit: settles a save before whose outcome was
    // not known, checks the grid, writes, says how it ended; `reload` as for writeModel.
    void saveChanges(const sql::Where *reload);
    // Writes every pending change; says `done` once written and read again,
    // else what failed (new rows like rows just found stored, which the
    // clerk chose not to store, were said so already), or that it was
    // written but could not be read again. `reload`: the filter afterwards.
    bool writeModel(const sql::Where *reload, const QString &done = QString());
    // Before 删除 or 撤销 (`action`): the last save, when its outcome is not
    // known, settled first; false (said) when it cannot be yet.
    bool settleBeforeRemoving(const QString &action);
    QString fieldName(int column) const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

protected slots:
    void on_pushButton_clicked();     // 预览
    void on_pushButton_2_clicked();   // 打印
    void on_pushButton_3_clicked();   // 保存
    void on_pushButton_4_clicked();   // 撤销
    void on_pushButton_5_clicked();   // 审核
    void on_pushButton_6_clicked();   // 删除
    void on_pushButton_7_clicked();   // 查询
    void on_pushButton_8_clicked();   // 反审
    void on_pushButton_11_clicked();  // 确定
    void on_tableView_pressed(const QModelIndex &index);
    void on_tableView_doubleClicked(const QModelIndex &index);
    void baocun();

private:
    // The stored rows only, to print them: true when there were no unsaved
    // edits or the user gave them up.
    bool giveUpEditsToPrint();
    void setAudit(bool on);
    // A row whose funds binding was removed: its interest goes.
    void dropInterest(int row);
    void applyColumns();
    // A kind of record the grid rows bind (invoices, funds records): the ids
    // the grid binds, and those of them bound by a stored row outside the grid.
    struct Binding {
        int column;
        QString duplicate;
        QString elsewhere;
        QSet<int> seen;
        QSet<int> outside;
    };
    void findBoundOutsideGrid(QVector<Binding> *bindings, const QSet<qint64> &gridIds) const;
    void showWriteFailure(const LedgerModel::WriteResult &result);
    bool periodOverlaps(const QString &kind, const QString &party, const QDate &begin, const QDate &end) const;

    Spec m_spec;
    Widgets m_w;
    LedgerModel *m_model = nullptr;
    QStringList m_parties;
    QString m_kindName;
    // Whether a list the window read while it was made (parties, kinds) failed.
    sql::FailureWatch m_making;
    ReportLayout m_report;
};
