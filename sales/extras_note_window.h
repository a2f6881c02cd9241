#pragma once
// What the temporary and urgent delivery-note windows share beside the plain
// delivery-note window: lines that carry extras (an extra quantity, and in
// the urgent window an extra price per unit) written to their own columns of
// table `sell`, a note list with the money value of each extra, the note's
// title after the customer, lines of quantity 0 accepted, and printing with
// the extras print form under a letterhead chosen from a list (the choice
// stays the issuing company of the session).
#include "documents/document_window.h"

class QComboBox;

// The letterhead list of these windows: the company now printed first, then
// the letterheads of table `company` in the order they were made.
QStringList letterhead_names();

class ExtrasNoteWindow : public DocumentWindow {
    Q_OBJECT
public:
    // One extra of a line: its grid column, its table column, and its money
    // column in the note list with what one line adds to it.
    struct Extra {
        QString lineHeader;
        int lineWidth;
        QString dbColumn;
        QString noteHeader;
        int noteWidth;
        QString noteAmountSql;
    };

    // The operations under the names the delivery-note windows give them.
    void query_notes() { queryNotes(); }
    void new_note() { newNote(); }
    void add_line() { addLine(); }
    void loadGoodsByCustomer(int customerId) { loadGoodsByRecency(customerId); }

    QComboBox *letterheads() const { return m_letterheads; }

    // The delivery-note window's spec with `extras` after the remarks (lines)
    // and after the total (note list); `lineAmountSql` is the line amount.
    static Spec extrasSpec(const QString &title, const QVector<Extra> &extras, const QString &lineAmountSql);

protected:
    ExtrasNoteWindow(const Spec &spec, QWidget *parent);
    // Called by the variant once its form is set up, with the form's widgets
    // and its letterhead box: the document window's set-up, then the
    // letterhead list.
    void setUpVariant(const Widgets &w, QComboBox *letterheads);

    bool completeNoteRows(TextRows &rows, QString *error) override;
    QString freshPartyText(const QString &party, const QString &number, QString *error) const override;
    std::unique_ptr<PrintForm> makePrintForm(const print::Job &job) override;
    void preparePrintJob(print::Job &job) override;

private:
    QComboBox *m_letterheads = nullptr;
};
