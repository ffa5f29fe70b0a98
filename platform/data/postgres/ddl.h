// Tables, columns and indexes of the files in a company's schema on the server.
#pragma once

#include <string>

#include "platform/data/db.h"
#include "platform/data/schema.h"

namespace plr::data::postgres {

// Column declaration on the server: texts under the byte order of collation "C" (as the embedded
// engine compares them), integers as bigint, reals as double precision.
std::string ColumnDeclaration(const FieldDef& f);

// The data layer's own tables and the case-free key functions.
Status EnsureMeta(db::Connection& c, db::Where where);
// An index definition as the embedded backend writes it (sqlite::IndexSql, also what plr_indexes
// keeps and copies carry), with the row id column under the server table's name and ending every
// index that allows repeats (as an embedded one does of its own accord).
std::string ServerIndexSql(const std::string& sql);
// Brings the table of a file up to date (as the embedded backend does).
Status EnsureTable(db::Connection& c, const FileSchema& schema);

}  // namespace plr::data::postgres
