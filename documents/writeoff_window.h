#pragma once
// The write-off window shared by the receipt and payables write-offs: the
// parties with their documents of a date range, the documents of a clicked
// party with their days unpaid, and marking ticked documents as paid (核销)
// or taking the mark back (撤销), one write-off table row per document. A
// configuration says which side, value statement and texts.
#include "common/party_side.h"
#include "csv/export.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>
#include <QVector>

class ListModel;
class QComboBox;
class QDateEdit;
class QTableView;
class TickedList;

class WriteOffWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Spec {
        QString title;              // window title
        PartySide party;            // the parties, their documents and the write-off table
        // A line's value over the document table's columns, each written
        // "%1column" (%1 is the table alias and a point, or nothing).
        QString lineValue;
        QStringList partyHeaders;   // code, name, document count, amount
        QVector<int> partyWidths{100, 250, 100, 100};
        QStringList documentHeaders;  // number, date, lines, amount, days unpaid, by, 选择
        QVector<int> documentWidths{150, 150, 100, 100, 100, 100, 100};
        csv::ExportVariant exportVariant = csv::ExportVariant::AllButLastRow;
        int batch = 300;            // documents per statement
    };

    ~WriteOffWindow() override;

    const Spec &spec() const { return m_spec; }

    // The operations behind the buttons (tests call them as the user would).
    void queryParties();
    void queryDocuments(int partyId);
    // Writes off (or takes back) the ticked documents in one transaction; false when nothing was done.
    bool writeOff(bool revoke);
    bool exportDocuments();
    // The statement of the party list as the filters now stand, its values in `values`.
    QString partyStatement(QVariantList *values) const;

protected:
    // The form's widgets the base drives.
    struct Widgets {
        QTableView *parties = nullptr;
        QTableView *documents = nullptr;
        QComboBox *party = nullptr;
        QComboBox *paid = nullptr;
        QDateEdit *from = nullptr;
        QDateEdit *to = nullptr;
    };

    WriteOffWindow(const Spec &spec, QWidget *parent);
    // The hand-over of a configuration's form: the forms name these widgets alike.
    template <class Form>
    static Widgets formWidgets(const Form *ui)
    {
        Widgets w;
        w.parties = ui->tableWidget_2;
        w.documents = ui->tableWidget;
        w.party = ui->comboBox;
        w.paid = ui->comboBox_2;
        w.from = ui->dateEdit;
        w.to = ui->dateEdit_2;
        return w;
    }
    // Called by the configuration's constructor once its form is set up on the
    // window, with the form's widgets.
    void setUpWindow(const Widgets &w);

protected slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_tableWidget_2_clicked(const QModelIndex &index);

private:
    QString paidCondition(const QString &alias) const;
    QString value(const QString &alias) const;
    QStringList tickedDocuments() const;

    Spec m_spec;
    Widgets m_w;
    ListModel *m_parties = nullptr;     // the parties' rows and their total, shown by m_w.parties
    TickedList *m_documents = nullptr;  // the documents' rows, shown by m_w.documents
    int m_partyId = -1;  // the party whose documents are listed
};
