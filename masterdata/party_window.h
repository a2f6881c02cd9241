#pragma once
// What the customer and supplier windows have in common: a master list of
// parties (code, name, short name, a grouping text) with an entry bar, in-grid
// editing, keyword search, save, delete of unused parties, tick-all and export.
// Each window builds its own form and hands its widgets over.
#include "common/party_side.h"
#include "grids/grid_window.h"

#include <QMainWindow>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// The side and texts of one kind of party.
struct PartySpec {
    PartySide party;      // the parties, and the document lines that refer to one by code
    QString groupColumn;  // area / category
    QStringList headers;  // the six grid headers
    QString title;
    QString logWord;
    QString usedByText;   // what refers to a party, as a delete that keeps it says: 送货单 / 采购单
};

namespace row_tracker { class RowTracker; }

class PartyWindow : public QMainWindow {
    Q_OBJECT
public:
    // Refills the grid with the parties matching the current keyword; a list
    // that cannot be read is said (when `say`), the grid staying as it was.
    bool loadList(bool say = true);
    // Whether grid cells were edited since the last load or save.
    bool hasUnsaved() const;

protected:
    struct Widgets {
        QLineEdit *code;
        QLineEdit *name;
        QComboBox *group;
        QLineEdit *search;
        QTableWidget *grid;
    };
    PartyWindow(const PartySpec &spec, QWidget *parent);
    // Called by the window once its form is set up.
    void init(const Widgets &widgets);

    QTableWidget *grid() const { return m_w.grid; }

private slots:
    void on_lineEdit_3_textChanged(const QString &text);
    void on_pushButton_clicked();
    void on_lineEdit_returnPressed();
    void on_lineEdit_2_returnPressed();
    void on_tableWidget_itemChanged(QTableWidgetItem *item);
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_checkBox_stateChanged(int state);
    void on_pushButton_4_clicked();

private:
    void add();
    void save();
    void deleteTicked();
    void setKeyword(const QString &text);

    const PartySpec m_spec;
    Widgets m_w{};
    grid_window::Filter m_filter;  // keyword condition of the list query
    QString m_keyword;            // the keyword the list shows
    row_tracker::RowTracker *m_rows = nullptr;
};
