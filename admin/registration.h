#pragma once
// Company registration, the work apart from its dialog (admin/add_db): a new
// company database made from the template, its registry row, its
// administrator account and system.ini.
#include <QString>

#include <functional>

namespace sql { struct Save; }

struct CompanyRegistration {
    QString fullName;
    QString shortName;
    QString contact;
    QString tel;
    QString userName;
    QString password;
};

// Whether every field is filled in (the dialog asks for all of them).
bool is_complete(const CompanyRegistration &r);

// Registers a company; on failure removes what it made itself and returns
// false with the reason in `error`. The fields are used as given (already
// trimmed). Failures that are the user's input come back with `inputProblem`
// set. Registrations run one at a time across workstations; whenever the
// process dies, what is left is a complete company (database, administrator,
// registry row) or nothing that blocks registering the same names again.
// With `attempt`, a registration whose commit answer was lost is settled
// before the next one (true when it had been committed).
bool register_company(const CompanyRegistration &r, QString *error, bool *inputProblem = nullptr,
                      sql::Save *save = nullptr);

// The points a registration passes, in order. A test seam: the hook set here
// runs at each (to stop the process there, say); none is set in the program.
enum class RegistrationStep {
    NamesChecked,       // registrations serialized, the names are free
    DatabaseMade,       // the copy of the template exists, not yet under its name (SQLite)
    AdministratorMade,  // the administrator is in the copy
    DatabasePlaced,     // the database is complete under its name, no registry row yet
    RowInserted,        // the registry row is written, not yet committed
    SystemIniWritten,   // system.ini names the company, not yet committed
    Committed,          // the company is registered
};
void set_registration_hook(const std::function<void(RegistrationStep)> &hook);
