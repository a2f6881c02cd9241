#pragma once
// Fixture rows for the delivery-note tests: customers, goods, quotes and note lines.
#include "testenv.h"

#include <QDate>
#include <QString>
#include <memory>

namespace sales_fixtures {

// A registered company, logged in, with an answerer for its dialogs and the
// clock fixed at 9:00 on `today`. A failure is recorded as a test failure.
struct Session {
    std::unique_ptr<testenv::Environment> env;
    std::unique_ptr<testenv::Answerer> answers;
    void open(const QDate &today);
    void close();
};

void add_customer(int id, const QString &name);
void add_goods(int id, const QString &name, const QString &unit, double defaultPrice);
void add_quote(int customerId, int goodsId, double price);
// One stored note line; returns its id.
int add_line(const QString &number, const QString &date, int customerId, int goodsId, double quantity, double price,
             const QString &remarks = QString());

// Makes every update (or delete, or insert) of `table` fail until the guard is gone.
class BlockedWrites {
public:
    explicit BlockedWrites(const QString &operation, const QString &table = QStringLiteral("sell"));
    ~BlockedWrites();
    bool ok() const { return m_ok; }
private:
    bool m_ok = false;
    QString m_table;
};

// Number of pages of a PDF file (0 when it does not exist).
int pdf_pages(const QString &path);
// The text layer of a PDF file, as pdftotext reads it (empty when it cannot be read).
QString pdf_text(const QString &path);

} // namespace sales_fixtures
