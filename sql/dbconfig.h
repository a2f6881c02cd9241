#pragma once
// Where the databases live: database.ini in the working directory, read once
// at start. No file means SQLite files in ./data; a file that is there but
// is not understood stops the start (never a silent fall-back to SQLite).
#include <QString>

#include <optional>

struct DbConfig {
    QString driver = "QSQLITE";   // QSQLITE or QPSQL
    QString path = "data";        // QSQLITE: folder holding sqldb.db, kovra.db, <company>.db
    QString host = "127.0.0.1";   // QPSQL
    int port = 5432;
    QString user;
    QString password;
    QString prefix;               // QPSQL: prefix of every database name on the server
    QString support = QStringLiteral("系统管理员");  // contact named in login failure messages

    // Physical database name on the server for a logical name (sqldb, kovra, a company).
    QString serverDatabase(const QString &name) const { return prefix + name; }
    // SQLite file of a logical database name.
    QString sqliteFile(const QString &name) const;

    // The configuration of the settings file `iniPath`, or the default
    // (SQLite files in ./data) when there is no such file. A file that is
    // there but is not understood (docs/postgresql.md) gives nothing,
    // `error` naming the file, the line and what is wrong.
    static std::optional<DbConfig> fromFile(const QString &iniPath, QString *error = nullptr);
};

// The configuration in force; set once at start (main) or by a test fixture.
DbConfig &db_config();

// A company short name becomes a file or database name only when it is
// [A-Za-z][A-Za-z0-9_]{0,31}.
bool is_valid_db_name(const QString &name);
