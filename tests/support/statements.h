#pragma once
// Counts the statements the program runs on the default connection while it
// lives, those whose text names a table: what a piece of work reads twice
// shows as two. SQLite only (the library's trace of the connection); on
// PostgreSQL available() is false and count() is -1.
#include <QString>

namespace fixtures {

class StatementCount {
public:
    explicit StatementCount(const QString &table);
    ~StatementCount();
    StatementCount(const StatementCount &) = delete;
    StatementCount &operator=(const StatementCount &) = delete;

    bool available() const { return m_handle != nullptr; }
    // The statements run so far that name the table.
    int count() const { return available() ? m_count : -1; }

private:
    static int traced(unsigned kind, void *self, void *statement, void *text);
    QString m_table;
    void *m_handle = nullptr;
    int m_count = 0;
};

} // namespace fixtures
