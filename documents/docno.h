#pragma once
// Document numbers: prefix + yyyyMMdd + "-" + party code + "-" + sequence,
// the sequence counting the party's documents of that date; a side's
// documents (PartySide) give the prefix, the line table and its columns.
#include "common/party_side.h"
#include "sql/connection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The party code of a party text: the text before its first "-".
QString party_code_text(const QString &partyText);

// The number for a date, party code and sequence.
QString document_no(const QString &prefix, const QDate &date, const QString &partyCode, int sequence);

// The highest sequence among `numbers` (their third "-"-separated piece read as
// a whole number, compared as numbers); 0 for none.
int highest_sequence(const QStringList &numbers);

// The next number for the party of `partyText` on `date`, from the stored
// lines. Empty when they cannot be read (`error` says why): a number is
// never made without them.
QString make_document_no(const PartySide &side, const QString &partyText, const QDate &date,
                         const QSqlDatabase &db = sql::connection(), QString *error = nullptr);

// Whether a stored line already carries `number`; nothing when that cannot
// be read (`error` says why).
std::optional<bool> document_no_taken(const PartySide &side, const QString &number,
                                      const QSqlDatabase &db = sql::connection(), QString *error = nullptr);

// The first number from the next sequence on that is not stored yet; empty
// when the stored numbers cannot be read (`error` says why).
QString next_free_document_no(const PartySide &side, const QString &partyText, const QDate &date,
                              const QSqlDatabase &db = sql::connection(), QString *error = nullptr);
