#pragma once
// The document window shared by the delivery-note and purchase-order windows
// and their variants: a document list with a "合计：" row and a "全选" box, a
// line grid, a side panel to query, start a document and enter lines, and
// the save, delete and print buttons. A variant sets up its designer form,
// hands its widgets over (the forms of all variants name them alike) and says
// what differs (its side: customers or suppliers, price rule, extra line
// columns, note list, print forms).
//
// The document being edited is explicit: none, a fresh document (made by the
// 新增 button, not stored until its lines are saved) or a stored document
// (the list row last clicked). Saving writes into that document only.
#include "common/table_look.h"
#include "documents/docno.h"
#include "print/document_pages.h"
#include "grids/row_tracker.h"
#include "grids/text_rows.h"
#include "sql/sql.h"

#include <QHash>
#include <QMainWindow>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QVector>
#include <memory>
#include <optional>

class PrintForm;
class QComboBox;
class QCompleter;
class QDateEdit;
class QLineEdit;
class ListModel;
class QTableView;
class TickedList;

class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    // What a line-grid column holds.
    enum class LineRole { Code, Name, Unit, Quantity, Price, Amount, Remarks, Extra, Id, Check };
    struct LineColumn {
        QString header;
        int width;
        LineRole role;
        QString dbColumn;  // for Extra: the column of the line table
    };
    // What a document-list column holds; the last one is the 选择 column.
    enum class NoteRole { Number, Date, Party, Count, Amount, Input, Check };
    struct NoteColumn {
        QString header;
        int width;
        NoteRole role;
        // For Amount: what one line adds to it, over the line table's columns,
        // rounded to two decimals per line (empty: the line amount).
        QString amountSql = QString();
    };

    struct Spec {
        QString title;              // window title
        QString logWord;            // operation-log word
        PartySide party;            // the parties, their documents (tables, numbering) and quotes
        bool highestPrice = true;   // the party's highest quote, else its lowest
        bool quantityRequired = true;  // adding a line with quantity 0 is refused
        QVector<NoteColumn> noteColumns;  // in the order of the note-list statement, 选择 last
        QVector<LineColumn> lineColumns;
        QString lineAmountSql;      // a line's amount over the line table's columns
        int batch = 100;            // lines per statement when saving
    };

    enum class DocKind { None, Fresh, Stored };
    struct Document {
        DocKind kind = DocKind::None;
        QString number;
        QString date;       // yyyy-MM-dd
        QString partyText;  // id-name text as the list shows it
        int partyId = 0;    // the party's code, as the lines store it
    };

    ~DocumentWindow() override;

    const Spec &spec() const { return m_spec; }
    const Document &document() const { return m_doc; }

    // Whether lines were entered or edited since the note was started or loaded.
    bool hasUnsaved() const;

    // The operations behind the buttons (tests call them as the user would).
    // Querying, starting a note and loading another one ask before they drop
    // unsaved lines, and drop them only once what replaces them was read: a
    // read that fails is said and leaves the window as it was.
    void queryNotes();
    void newNote();
    void addLine();
    bool loadGoodsByRecency(int partyId);
    void loadNote(int row);
    bool save();
    void deleteLines();
    // 刷新: the party and goods lists read again; when they cannot be, it is
    // said and the lists stay as they were.
    bool refillLists();
    void preview();
    void printTicked();

    // The party whose quotes the goods picker proposes (0 when none applies).
    int proposalParty() const;
    // The proposed unit price of a goods item for a party; nothing when it
    // cannot be read (`error` says why).
    std::optional<double> proposePrice(int partyId, int goodsId, QString *error = nullptr) const;
    // Fills the entry fields from a goods text; false when it is not a goods
    // text. A goods text that is no listed goods item is refused, with
    // "请从列表中选择！" when `warn`. A price that cannot be read is said,
    // and no field is filled (false).
    bool pickGoods(const QString &text, bool warn = true);

    int lineColumn(LineRole role) const;
    int noteColumn(NoteRole role) const;
    // The print job of a document-list row: its number, date and party, the
    // company, and the format and printer chosen now; prepared by the variant.
    print::Job printJob(int noteRow);

protected:
    struct Widgets {
        QTableView *notes = nullptr;
        QTableView *lines = nullptr;
        QComboBox *queryParty = nullptr;
        QComboBox *newParty = nullptr;
        QComboBox *goods = nullptr;
        QComboBox *printers = nullptr;
        QComboBox *formats = nullptr;
        QDateEdit *from = nullptr;
        QDateEdit *to = nullptr;
        QDateEdit *newDate = nullptr;
        QLineEdit *code = nullptr;
        QLineEdit *name = nullptr;
        QLineEdit *unit = nullptr;
        QLineEdit *price = nullptr;
        QLineEdit *quantity = nullptr;
        QLineEdit *remarks = nullptr;
    };

    DocumentWindow(const Spec &spec, QWidget *parent);
    // The hand-over of a variant's form: the forms of every variant name
    // these widgets alike.
    template <class Form>
    static Widgets formWidgets(const Form *ui)
    {
        Widgets w;
        w.notes = ui->tableWidget_2;
        w.lines = ui->tableWidget;
        w.queryParty = ui->comboBox;
        w.newParty = ui->comboBox_2;
        w.goods = ui->comboBox_3;
        w.formats = ui->comboBox_4;
        w.printers = ui->comboBox_5;
        w.from = ui->dateEdit;
        w.to = ui->dateEdit_2;
        w.newDate = ui->dateEdit_3;
        w.name = ui->lineEdit;
        w.unit = ui->lineEdit_2;
        w.quantity = ui->lineEdit_3;
        w.remarks = ui->lineEdit_4;
        w.code = ui->lineEdit_5;
        w.price = ui->lineEdit_6;
        return w;
    }
    // Called by the variant's constructor once its form is set up on the
    // window, with the form's widgets: fills the lists and sets up the grids.
    void setUpWindow(const Widgets &w);

    // The note-list statement: binds from, to and (when byParty) the party id;
    // yields the list columns but the last, amounts unformatted.
    virtual QString noteQuery(bool byParty) const;
    // Completes the list's texts of the rows the note-list statement read
    // before they are shown (a variant adds what the statement cannot give);
    // false when what it reads cannot be read (`error` says why).
    virtual bool completeNoteRows(TextRows &rows, QString *error);
    // A line's amount from its quantity, price and extra columns.
    virtual double lineAmount(double quantity, double price, const QVector<double> &extras) const;
    // The print form of a job (its format says which form).
    virtual std::unique_ptr<PrintForm> makePrintForm(const print::Job &job) = 0;
    // Lets a variant prepare a job before it is printed (a letterhead, say).
    virtual void preparePrintJob(print::Job &job);

    bool eventFilter(QObject *watched, QEvent *event) override;

    const Widgets &widgets() const { return m_w; }

    // Hooks for the variants.
    // Whether an edit of a line's numbers may be recomputed; a refusal leaves
    // the row as typed (the variant says why).
    virtual bool acceptLineEdit(int row);
    // Whether the lines may be saved as the grid shows them (their numbers
    // already read); a refusal has told the user why, naming the line.
    virtual bool acceptLines();
    // The party text of a fresh document's list row; `error` says why when
    // what it reads cannot be read.
    virtual QString freshPartyText(const QString &party, const QString &number, QString *error) const;
    // An unsaved line of a goods item (id 0, extras 0) as the lines grid
    // holds it: a value for each line column but the amount (made of the
    // numbers) and the check box, the numbers as numbers.
    sql::Row newLine(const QString &code, const QString &name, const QString &unit, double quantity, double price,
                     const QString &remarks) const;
    // Appends an unsaved line (newLine).
    void appendLine(const sql::Row &line);
    // Puts `lines` (newLine) into the grid in place of the lines it shows, as
    // unsaved lines of the document being edited; asks first when unsaved
    // edits would be dropped. False when the user keeps them (the grid
    // stays as it was).
    bool replaceLines(const QVector<sql::Row> &lines);
    // Forgets the document being edited (nothing is saved into it afterwards).
    void resetDocument() { m_doc = {}; }
    // After a write of the variant's own: the lines grid is emptied, nothing
    // is edited, and the note list shows the query box's notes anew (the
    // caller asked before it dropped unsaved lines).
    void reloadNotes();
    // A line as messages name it: code-name.
    QString lineLabel(int row) const;
    // The lines in the grid, and the text a cell of one shows.
    int lineCount() const;
    QString lineText(int row, int column) const;
    // The parties as id-name texts, in code order (the party lists' items);
    // empty when they cannot be read (sql::failure_count() grows).
    QStringList partyTexts() const;

protected slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_7_clicked();
    void on_pushButton_8_clicked();
    void on_lineEdit_3_returnPressed();
    void on_lineEdit_4_returnPressed();
    void on_tableWidget_2_clicked(const QModelIndex &index);

private:
    // The ticked rows of the note list, the total row left out.
    QVector<int> tickedNotes() const;
    // Where a line's value of a line column stands among the values the
    // lines grid holds of it (-1 for the amount and the check box, which
    // take none).
    int lineValueAt(int column) const;
    // After an edit of a line's number: each number of the line shown anew
    // with two decimals, and its amount (empty while one of them is no
    // number: the save refuses that).
    void recomputeLine(int row);
    // An edit in the lines grid: a number's line is recomputed, unless the
    // variant refuses it (acceptLineEdit).
    void lineEdited(const QModelIndex &cell, const QVector<int> &roles);
    // Reads the party and goods lists into the pickers; false (nothing
    // changed) when they cannot be read, `error` saying why.
    bool fillLists(QString *error);
    // The lists as the window is made: the parties read at once and the goods
    // begun (read by the worker while the window builds itself), then taken
    // into the pickers once it is built. A failure leaves them empty, for
    // the opener's failure watch to say.
    void beginLists();
    void takeLists();
    void showLists(const QStringList &parties, const QStringList &goods);
    void fillGoods(const QStringList &texts);
    QStringList lineSelectColumns() const;
    QVector<int> numberColumns() const;
    // The query box's notes as the list shows them, and the total row.
    struct ListedNotes {
        TextRows rows;
        QStringList totals;
    };
    // The query box's notes: read (false, said, when they cannot be), then shown.
    bool readNotes(ListedNotes *notes, const QString &failed = QStringLiteral("查询失败："));
    void showNotes(ListedNotes notes);
    // Reads and shows the query box's notes; a failure is said after `failed`.
    bool fillNoteList(const QString &failed = QStringLiteral("查询失败："));
    // Shows `lines` (values as the lines grid holds them) in place of the lines shown.
    void showLines(const QVector<sql::Row> &lines);
    void discardLines();
    // Writes `rows` in one transaction; `declined` tells that the clerk chose
    // not to store a fresh note like one just found stored (nothing written,
    // the clerk told).
    row_tracker::Outcome writeLines(const QVector<int> &rows, QString *error, QString *renumbered, QVariantList *stale,
                                    bool *declined);

    Spec m_spec;
    Widgets m_w;
    // The goods list by code, and where each code stands in it (made at its
    // first use).
    QStringList m_goodsTexts;
    QHash<int, int> m_goodsIndex;
    // The lists while the window is made (beginLists to takeLists).
    struct BegunLists {
        sql::FailureWatch watch;
        QStringList parties;
        std::unique_ptr<KeptTexts::Reading> goods;
    };
    std::unique_ptr<BegunLists> m_begun;
    Document m_doc;
    TickedList *m_notes = nullptr;  // the note list's rows, shown by m_w.notes
    // The lines (numbers in place, texts in one pool), shown by m_w.lines; the
    // tracker of their edits.
    ListModel *m_lineModel = nullptr;
    row_tracker::RowTracker *m_lines = nullptr;
    bool m_recomputing = false;  // a line is shown anew: its own edits are no user's
    QPersistentModelIndex m_currentAtPress;  // the note list's current cell when a click began
    bool m_picking = false;                  // a goods pick is saying why it failed
    // Why the price of the goods text `m_priceFailedFor` could not be read
    // (the item was not filled in); empty once an item was filled in.
    QString m_priceFailure;
    QString m_priceFailedFor;
};
