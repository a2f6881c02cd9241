#pragma once
// What the customer and supplier price lists have in common: the quoted prices
// of one party at a time, picked in a combo box, with rows added from a goods
// picker, edited in place, saved, deleted, searched, exported and imported.
// Each window builds its own form and hands its widgets over.
#include "common/party_side.h"
#include "grids/grid_window.h"

#include <QMainWindow>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QTableWidget;
namespace csv { struct ImportSpec; }

// The side and texts of one price list.
struct PriceListSpec {
    PartySide party;      // the parties and their quotes
    QStringList headers;  // the nine grid headers
    QString title;
};

// What a price list's import inserts: party code (field 0, named by the
// first header), goods code (field 2), price (field 5) and remarks (field 6).
csv::ImportSpec price_list_import(const PriceListSpec &spec);

namespace row_tracker { class RowTracker; }

class PriceListWindow : public QMainWindow {
    Q_OBJECT
public:
    // Refills the grid with the chosen party's quotations matching the
    // keyword; quotations that cannot be read are said, the grid staying as it was.
    bool loadList();
    // Whether rows were added or cells edited since the last load or save.
    bool hasUnsaved() const;

protected:
    struct Widgets {
        QComboBox *party;
        QComboBox *goods;
        QLineEdit *price;
        QLineEdit *search;
        QTableWidget *grid;
    };
    PriceListWindow(const PriceListSpec &spec, QWidget *parent);
    // Called by the window once its form is set up.
    void init(const Widgets &widgets);
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_comboBox_currentTextChanged(const QString &text);
    void on_checkBox_stateChanged(int state);
    void on_lineEdit_2_textChanged(const QString &text);
    void on_lineEdit_returnPressed();

protected:
    void addRow();

private:
    void save();
    void setKeyword(const QString &text);

    const PriceListSpec m_spec;
    Widgets m_w{};
    grid_window::Filter m_filter;  // keyword condition of the list query
    QString m_keyword;            // the keyword the list shows
    QString m_party;              // the party text the list shows
    row_tracker::RowTracker *m_rows = nullptr;
};
