#pragma once
// The small list windows guarded by a right (categories, employees): a strip
// with the fields of a new entry, add and delete, and the list below. Adding
// refuses blanks and duplicates; deleting refuses ticked entries that a record
// of another table still names.
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QVariant>

namespace small_list_form { struct Form; }

struct ListEditorConfig {
    QString objectName;
    QString title;
    QStringList labels;         // one line edit per label
    QString addText;
    QString deleteText;
    QString right;              // needed to add and delete
    QString table;
    QStringList columns;        // filled from the line edits in order, shown in grid columns 1, 2, …
    QStringList headers;
    QList<int> widths;
    QString duplicateText;      // any column already holding its typed value
    QString inUseTable;         // the entry is in use when inUseTable.inUseColumn holds its key
    QString inUseColumn;
    int keyColumn = 0;          // index into `columns`: tested for use and deleted by
    int messageColumn = 0;      // index into `columns`: named in inUseText
    QString inUseText;          // "%1" is the named value
};

class ListEditor : public QMainWindow {
    Q_OBJECT
public:
    ~ListEditor() override;

protected:
    ListEditor(const ListEditorConfig &config, QWidget *parent);

private slots:
    void on_pushButton_clicked();    // add
    void on_pushButton_2_clicked();  // delete ticked

protected:
    // Refills the list; one that cannot be read is said, false.
    bool loadList();

private:

    ListEditorConfig m_config;
    small_list_form::Form *ui;
    // What the last 添加 wrote (its outcome may be learnt later).
    QVariantList m_lastAdded;
};
