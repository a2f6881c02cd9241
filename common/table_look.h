#pragma once
// Lists read from a table and kept (20,000 goods, thousands of customers) are
// read again only when the table changed. A cheap look at the table of the
// default connection's database (row count, highest row id, sum of row
// versions: any insert, update or delete by any workstation changes one of
// them) tells when.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace sql {
class Filling;
}

class TableLook {
public:
    // What a look sees of the table.
    struct Totals {
        qint64 rows = 0;
        qint64 maxId = 0;
        qint64 versions = 0;
        bool operator==(const Totals &o) const { return rows == o.rows && maxId == o.maxId && versions == o.versions; }
    };

    explicit TableLook(const QString &table) : m_table(table) {}
    // The statement of a look at `table`.
    static QString statement(const QString &table);
    // True on the first call, after a change of database or connection, and whenever the
    // table changed since the call before; the caller then reads its list again.
    bool changed();
    // Records what a read of the whole table (every row, with its id and
    // version) saw, as a look would have seen it at that moment: the next
    // call says changed only when the table changed since that read.
    void seen(const Totals &totals);
    // The next call says changed (what was read after the last look failed).
    void forget();

private:
    QString m_table;
    QString m_database;  // empty: nothing seen yet
    Totals m_seen;
};

// A list of texts read from one table (the first column of `statement`'s
// rows), kept, and read again when the table changed.
class KeptTexts {
public:
    explicit KeptTexts(const QString &table) : m_look(table) {}
    // The texts, read again first when the table changed. A read that fails
    // leaves them as they were (the caller's failure watch sees it), and the
    // next call reads again.
    const QStringList &texts(const QString &statement) { return take(begin(statement)); }

    // The same in two steps, for a window that builds itself meanwhile:
    // begin() looks at the table and, when it changed, has the connection's
    // worker read the texts while the caller goes on (running no statement
    // until it takes them); take() waits for the rest of the read and keeps
    // what it read. A reading let go of untaken leaves the texts to be read
    // again at the next call.
    class Reading;
    std::unique_ptr<Reading> begin(const QString &statement);
    const QStringList &take(std::unique_ptr<Reading> reading);

private:
    TableLook m_look;
    QStringList m_texts;
    int m_begun = 0;  // readings begun and not yet taken or let go of
};

class KeptTexts::Reading {
public:
    explicit Reading(KeptTexts *owner);
    ~Reading();
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

private:
    friend class KeptTexts;
    KeptTexts *m_owner;
    bool m_taken = false;
    QStringList m_read;  // filled by the worker until taken
    std::unique_ptr<sql::Filling> m_filling;  // none: the table had not changed
};
