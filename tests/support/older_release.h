#pragma once
// Databases as the release before schema versions made them, for the tests
// of the upgrade.
#include "db/databases.h"

#include <QString>

namespace fixtures {

// Makes database `name` (replacing one that exists) with the earlier
// release's tables: no version record, no row-version columns or triggers,
// plain indexes on the customer, supplier and goods codes, no unique index
// on the registry, the earlier types of columns retyped since. The
// template's shipped rows are written.
bool make_older_database(const QString &name, databases::Kind kind, QString *error = nullptr);

} // namespace fixtures
