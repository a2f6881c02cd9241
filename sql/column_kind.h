#pragma once
// The kind of the values of a column, where a statement must name it: the
// values list of a batched update is typed on PostgreSQL.
enum class ColumnKind { Int, Money, Text };
