#pragma once
// What a failed statement was, what the user is told of it, and the record
// of failures kept per thread.
#include <QLoggingCategory>
#include <QString>

// Every failed statement is logged here with its text and the driver's error.
Q_DECLARE_LOGGING_CATEGORY(lcSql)

namespace sql {

// What kind of failure a statement met, beside the error text.
enum class ErrorKind {
    None,         // nothing failed yet on this thread
    Duplicate,    // a unique index refused a second row with the same key
    Unreachable,  // the server could not be reached, or the session was lost
    NoAnswer,     // the server stopped answering (stopped, or the network lost the connection)
    Locked,       // a lock another workstation holds was waited for longer than the bound
    Cancelled,    // the user stopped it (取消)
    Unsettled,    // a commit whose answer was lost, and whose outcome the server cannot tell yet
    DiskFull,     // the disk holding the database file is full: nothing was written
    ReadOnly,     // the database file or its folder may not be written
    CannotOpen,   // the database file cannot be opened (its folder gone, no access)
    Damaged,      // the database file is damaged (or is no database at all)
    Other,        // any other failure
};

// The text of a failure of `kind`: what happened in Chinese, then the
// driver's text on lines of its own (without indentation, nor the empty
// "()" the PostgreSQL driver adds when the server gave no error code).
// `database` (a file, a server database) is named where the failure is the
// database file's own.
QString describe(ErrorKind kind, const QString &driverText, const QString &database = QString());
// The same text for a window that did not open: without the words that the
// window's content is kept.
QString without_kept(const QString &text);

// Logs and counts a failure of `kind` whose text `text` is already described.
void record(const QString &statement, ErrorKind kind, const QString &text);

// The kind of the last failure met on this thread: right after a helper
// reported failure, the kind of that failure.
ErrorKind last_error_kind();

// How many failed statements the helpers met on this thread so far, and the
// error text of the last one: work that reads through helpers whose lists
// are empty on failure (a window filling its lists) compares the count
// before and after, and stops with the text when it grew.
int failure_count();
QString last_failure();
// The error text of failure number `number` (the failure_count() it made)
// on this thread: exactly while it is among the last 16, else the oldest of
// those; empty for a failure not met yet.
QString failure_text(int number);
// And its kind.
ErrorKind failure_kind(int number);
// The same for one piece of work: whether a statement failed since it was made.
class FailureWatch {
public:
    FailureWatch() : m_start(failure_count()) {}
    bool failed() const { return failure_count() != m_start; }
    // The last failure's text (when failed()).
    QString error() const { return last_failure(); }
    // The first failure's text since it was made (when failed()): the
    // reason, where later statements failed after it; and its kind.
    QString firstError() const { return failure_text(m_start + 1); }
    ErrorKind firstKind() const { return failure_kind(m_start + 1); }
private:
    int m_start;
};

} // namespace sql
