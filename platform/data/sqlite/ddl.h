// Tables and indexes of the files: creation and migration from their schemas.
#pragma once

#include <string>
#include <vector>

#include "platform/data/schema.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/status.h"

namespace plr::data::sqlite {

// The row id column of every table (its INTEGER PRIMARY KEY), as index definitions name it; a server
// table calls it rowid (see postgres::ServerIndexSql).
inline constexpr const char* kRowIdColumn = "plr_row";

// Name of the index of a key ("INMASTER:KeyItemID") and its CREATE statement. The one place that
// decides the shape of an index on both backends: the key's parts, and for a list order with a list
// filter field, the row id and that field after them (so the order is still parts then row id).
std::string IndexName(const FileSchema& schema, const KeyDef& key);
std::string IndexSql(const FileSchema& schema, const KeyDef& key);
// Every index a file has: its keys, then its list orders.
std::vector<const KeyDef*> IndexedKeys(const FileSchema& schema);
// Deletes the repeats of a key's values but the first stored of each (for a key made unique whose
// repeats mean nothing).
std::string DropRepeatsSql(const FileSchema& schema, const KeyDef& key);
// Description of the stored form of a file; two schemas over one table must have the same one.
std::string Signature(const FileSchema& schema);

// Creates the data layer's own tables when they are missing.
Status EnsureMeta(Connection& c, Where where);
// Brings the table of a file up to date: creates it, adds missing columns, rebuilds it when a field's
// stored form changed, creates, replaces and drops its indexes, and records the new schema version.
// Columns that the schema no longer names are kept with their values.
Status EnsureTable(Connection& c, const FileSchema& schema);

}  // namespace plr::data::sqlite
