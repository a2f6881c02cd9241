/*
 * Builds the spec shared by the temporary and urgent delivery-note windows and supplies their
 * DocumentWindow hooks. Customer texts in the note list get their note titles, printing goes
 * through printdb3, and each print job gets the chosen letterhead. A variant calls setUpVariant
 * once its form exists. completeNoteRows and freshPartyText both look titles up through
 * note_titles, keyed by customer code and note sequence number.
 */
#include "sales/extras_note_window.h"

#include "grids/grid.h"
#include "common/idname.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "sales/note_titles.h"
#include "sales/printdb3.h"

#include <QComboBox>

QStringList letterhead_names()
{
    // g_company_name comes first, so the box's first item is the company the session last printed
    // under (use_letterhead changes it). The same name may appear again among the table's names,
    // since nothing removes repeats.
    return QStringList{g_company_name} + grid::texts_of(QStringLiteral("select name from company order by id"));
}

DocumentWindow::Spec ExtrasNoteWindow::extrasSpec(const QString &title, const QVector<Extra> &extras,
                                                  const QString &lineAmountSql)
{
    using LR = LineRole;
    using NR = NoteRole;
    Spec s;
    s.title = title;
    s.logWord = QStringLiteral("送货单");
    s.party = party_side::customers;
    s.highestPrice = true;
    // A line may be entered before its quantity is known.
    s.quantityRequired = false;
    s.noteColumns = {{QStringLiteral("送货单号"), 150, NR::Number}, {QStringLiteral("日期"), 100, NR::Date},
                     {QStringLiteral("客户"), 200, NR::Party},      {QStringLiteral("商品数量"), 80, NR::Count},
                     {QStringLiteral("总金额"), 80, NR::Amount}};
    s.lineColumns = {{QStringLiteral("商品编码"), 80, LR::Code, {}},  {QStringLiteral("商品名称"), 200, LR::Name, {}},
                     {QStringLiteral("单位"), 50, LR::Unit, {}},      {QStringLiteral("送货数量"), 80, LR::Quantity, {}},
                     {QStringLiteral("单价"), 80, LR::Price, {}},     {QStringLiteral("金额"), 100, LR::Amount, {}},
                     {QStringLiteral("备注"), 80, LR::Remarks, {}}};
    // Each extra adds one note-list Amount column with its own SQL and one line column of role
    // Extra bound to its table column. Both sit after the fixed columns and before 经办/流水号 and 选择.
    // With two extras the line grid has 7 + 2 + 2 = 11 columns and the note list 5 + 2 + 2 = 9.
    for (const Extra &e : extras) {
        s.noteColumns.push_back({e.noteHeader, e.noteWidth, NR::Amount, e.noteAmountSql});
        s.lineColumns.push_back({e.lineHeader, e.lineWidth, LR::Extra, e.dbColumn});
    }
    s.noteColumns.push_back({QStringLiteral("经办"), 50, NR::Input});
    s.noteColumns.push_back({QStringLiteral("选择"), 50, NR::Check});
    s.lineColumns.push_back({QStringLiteral("流水号"), 50, LR::Id, {}});
    s.lineColumns.push_back({QStringLiteral("选择"), 50, LR::Check, {}});
    s.lineAmountSql = lineAmountSql;
    s.batch = 100;
    return s;
}

ExtrasNoteWindow::ExtrasNoteWindow(const Spec &spec, QWidget *parent) : DocumentWindow(spec, parent) {}

void ExtrasNoteWindow::setUpVariant(const Widgets &w, QComboBox *letterheads)
{
    setUpWindow(w);
    m_letterheads = letterheads;
    // The box is cleared before it is filled, so a second call does not list the letterheads
    // twice.
    m_letterheads->clear();
    m_letterheads->addItems(letterhead_names());
}

bool ExtrasNoteWindow::completeNoteRows(TextRows &rows, QString *error)
{
    // All rows' titles are read in one note_titles::find call, which batches by customer. A note
    // number without a third "-" part gives sequence 0.
    const int numberColumn = noteColumn(NoteRole::Number), partyColumn = noteColumn(NoteRole::Party);
    QVector<note_titles::Key> keys;
    keys.reserve(rows.rows());
    for (int r = 0; r < rows.rows(); ++r)
        keys << note_titles::Key(idname::code_of(rows.text(r, partyColumn)),
                                 note_titles::sequence_of(rows.text(r, numberColumn)));
    QString failed;
    const QHash<note_titles::Key, QString> titles = note_titles::find(keys, &failed);
    // On a failed read the rows are left as they were, and the reason goes to the caller.
    if (!failed.isEmpty()) {
        *error = QStringLiteral("送货单标题读取失败：%1").arg(failed);
        return false;
    }
    for (int i = 0; i < rows.rows(); ++i) {
        // keys was built in row order, so keys.at(i) belongs to row i. A missing key yields an
        // empty title, which leaves the row unchanged.
        const QString title = titles.value(keys.at(i));
        // A note whose customer record is gone shows no customer, nor a title.
        if (!rows.at(i, partyColumn).isEmpty() && !title.isEmpty())
            rows.replace(i, partyColumn, note_titles::with_title(rows.text(i, partyColumn), title));
    }
    return true;
}

QString ExtrasNoteWindow::freshPartyText(const QString &party, const QString &number, QString *error) const
{
    const note_titles::Key key(idname::code_of(party), note_titles::sequence_of(number));
    // For a single note this builds the same key as completeNoteRows. If the read fails, find
    // returns nothing, so the party text comes back without a title and `error` holds the reason.
    return note_titles::with_title(party, note_titles::find({key}, error).value(key));
}

std::unique_ptr<PrintForm> ExtrasNoteWindow::makePrintForm(const print::Job &job)
{
    return std::make_unique<printdb3>(this, job);
}

void ExtrasNoteWindow::preparePrintJob(print::Job &job)
{
    // Before setUpVariant there is no box, and the empty text passed leaves the session's company
    // unchanged.
    use_letterhead(job, m_letterheads ? m_letterheads->currentText() : QString());
}
