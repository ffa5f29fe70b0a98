/*
 * Compares a schema's signature with the one stored for its table and, when they differ, alters
 * the SQLite database until it matches. EnsureTable is the way in: it reads the signature, opens a
 * transaction or savepoint, reads it again and calls Migrate. Migrate creates, extends or rebuilds
 * the table, then settles its indexes, and writes the new signature near the end. The helpers
 * return at the first error without undoing anything, so they must run inside the transaction that
 * EnsureTable opens. The SQL text builders are shared by the migration and the signature, so a
 * changed index definition also changes the signature.
 */
#include "platform/data/sqlite/ddl.h"

#include <map>
#include <set>
#include <vector>

#include "platform/data/sqlite/codec.h"

namespace plr::data::sqlite {

namespace {

// The plr_columns rows remember how each column's values were encoded when last migrated; Migrate
// compares them with the schema to decide on a rebuild. IF NOT EXISTS lets this run before each
// migration without touching rows already there.
constexpr const char* kMetaSql =
    "CREATE TABLE IF NOT EXISTS plr_files(tbl TEXT PRIMARY KEY, signature TEXT NOT NULL, version INTEGER NOT "
    "NULL);"
    "CREATE TABLE IF NOT EXISTS plr_columns(tbl TEXT NOT NULL, col TEXT NOT NULL, encoding TEXT NOT NULL,"
    " PRIMARY KEY(tbl, col));"
    "CREATE TABLE IF NOT EXISTS plr_autonumber(tbl TEXT PRIMARY KEY, next INTEGER NOT NULL);";

// Runs a statement with bound texts; for each row calls `row`.
template <class Row>
int Query(Connection& c, const std::string& sql, const std::vector<std::string>& params, Row&& row) {
  Statement st;
  int rc = c.Prepare(sql, st);
  if (rc != SQLITE_OK) return rc;
  // SQLite numbers parameters from 1, so params[0] is bound to the first mark.
  for (std::size_t i = 0; i < params.size(); ++i) st->BindText(static_cast<int>(i + 1), params[i]);
  while ((rc = st->Step()) == SQLITE_ROW) row(*st);
  // A finished statement ends in SQLITE_DONE, which is turned into SQLITE_OK so that callers test
  // for one success code.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Run(Connection& c, const std::string& sql, const std::vector<std::string>& params = {}) {
  return Query(c, sql, params, [](const db::Cursor&) {});
}

std::string Text(const db::Cursor& st, int col) {
  return std::string(st.ColumnText(col));
}

std::string TableSql(const FileSchema& s, const std::string& table,
                     const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string sql =
      "CREATE TABLE " + Quote(table) + " (" + Quote(kRowIdColumn) + " INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& f : s.fields) sql += ", " + Quote(f.name) + " " + ColumnDeclaration(f);
  // The declaration is SQL text, not a name, so it goes in unquoted.
  for (const auto& [name, decl] : extra) sql += ", " + Quote(name) + " " + decl;
  sql += ")";
  return sql;
}

struct Existing {
  std::string name;
  std::string declaration;  // type as declared
};

Status Fail(Connection& c, int rc, const FileSchema& s) {
  return DriverFailure(c.db(), rc, {s.label, "Creating"});
}

// Copies the table into one with the schema's columns, converting the columns whose stored form changed.
Status Rebuild(Connection& c, const FileSchema& s, const std::vector<Existing>& existing,
               const std::map<std::string, std::string>& oldTags) {
  const std::string table = s.table;
  // The copy is built under a second name and takes the table's own name only after every row is
  // in.
  const std::string fresh = table + ":rebuild";
  std::vector<std::pair<std::string, std::string>> extra;
  for (const auto& e : existing) {
    if (e.name == kRowIdColumn || s.FieldIndex(e.name) >= 0) continue;
    extra.emplace_back(e.name, e.declaration);
  }
  int rc = Run(c, "DROP TABLE IF EXISTS " + Quote(fresh));
  if (rc == SQLITE_OK) rc = Run(c, TableSql(s, fresh, extra));
  if (rc != SQLITE_OK) return Fail(c, rc, s);

  // Columns copied: the row id, the schema's fields that exist already, the kept extra columns.
  std::set<std::string> have;
  for (const auto& e : existing) have.insert(e.name);
  std::vector<std::string> cols{kRowIdColumn};
  // Runs parallel to cols: a null entry means the value is copied as stored, without conversion.
  // The row id and the extra columns have no field definition, so theirs is null.
  std::vector<const FieldDef*> defs{nullptr};
  for (const auto& f : s.fields) {
    // A field the old table lacks is left out of the INSERT, so its new column takes whatever
    // default its declaration gives.
    if (have.count(f.name)) {
      cols.push_back(f.name);
      defs.push_back(&f);
    }
  }
  for (const auto& [name, decl] : extra) {
    cols.push_back(name);
    defs.push_back(nullptr);
  }
  std::string list, marks;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    list += (i ? ", " : "") + Quote(cols[i]);
    marks += (i ? ", ?" : "?");
  }
  Statement insert;
  rc = c.Prepare("INSERT INTO " + Quote(fresh) + " (" + list + ") VALUES (" + marks + ")", insert);
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  Statement select;
  rc = c.Prepare("SELECT " + list + " FROM " + Quote(table), select);
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  while ((rc = select->Step()) == SQLITE_ROW) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      core::Value v = ColumnStored(*select, static_cast<int>(i));
      if (defs[i] != nullptr) {
        auto tag = oldTags.find(cols[i]);
        // Only a value whose recorded tag differs is decoded by the old tag and encoded again by
        // the field's present definition. A column with no recorded tag is copied unchanged.
        if (tag != oldTags.end() && tag->second != EncodingTag(*defs[i])) {
          v = EncodeValue(*defs[i], DecodeTagged(tag->second, v));
        }
      }
      BindStored(*insert, static_cast<int>(i + 1), v);
    }
    const int irc = insert->Step();
    // The statement must be reset before the next row can bind to it. The step's result was saved
    // first, and each parameter is bound again for each row, so nothing carries over.
    insert->Reset();
    if (irc != SQLITE_DONE) return Fail(c, irc, s);
  }
  if (rc != SQLITE_DONE) return Fail(c, rc, s);
  // The select has run to SQLITE_DONE by now; SQLite refuses to drop a table that a statement is
  // still reading. The drop takes the old table's indexes with it, and Migrate makes them again
  // afterwards.
  rc = Run(c, "DROP TABLE " + Quote(table));
  if (rc == SQLITE_OK) rc = Run(c, "ALTER TABLE " + Quote(fresh) + " RENAME TO " + Quote(table));
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  return Status::kOk;
}

Status Migrate(Connection& c, const FileSchema& s, const std::string& signature) {
  const std::string& table = s.table;
  bool exists = false;
  int rc = Query(c, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", {table},
                 [&](const db::Cursor&) { exists = true; });
  if (rc != SQLITE_OK) return Fail(c, rc, s);

  if (!exists) {
    rc = Run(c, TableSql(s, table, {}));
    if (rc != SQLITE_OK) return Fail(c, rc, s);
  } else {
    std::vector<Existing> existing;
    // Declarations as they stand, so that a rebuilt table keeps the columns it does not know.
    rc = Query(c, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?)", {table},
               [&](const db::Cursor& st) {
                 std::string decl = Text(st, 1);
                 if (st.ColumnInt64(2) != 0) decl += " NOT NULL";
                 if (st.ColumnType(3) != SQLITE_NULL) decl += " DEFAULT " + Text(st, 3);
                 existing.push_back({Text(st, 0), decl});
               });
    if (rc != SQLITE_OK) return Fail(c, rc, s);
    std::map<std::string, std::string> oldTags;
    rc = Query(c, "SELECT col, encoding FROM plr_columns WHERE tbl=?", {table},
               [&](const db::Cursor& st) { oldTags[Text(st, 0)] = Text(st, 1); });
    if (rc != SQLITE_OK) return Fail(c, rc, s);
    std::set<std::string> have;
    for (const auto& e : existing) have.insert(e.name);
    bool changed = false;
    for (const auto& f : s.fields) {
      auto tag = oldTags.find(f.name);
      if (have.count(f.name) && tag != oldTags.end() && tag->second != EncodingTag(f)) changed = true;
    }
    if (changed) {
      const Status st = Rebuild(c, s, existing, oldTags);
      if (st != Status::kOk) return st;
    } else {
      // Adding columns is enough when no stored form changed. After a rebuild this is not needed,
      // as the new table was made with all the schema's fields.
      for (const auto& f : s.fields) {
        if (have.count(f.name)) continue;
        rc = Run(c,
                 "ALTER TABLE " + Quote(table) + " ADD COLUMN " + Quote(f.name) + " " + ColumnDeclaration(f));
        if (rc != SQLITE_OK) return Fail(c, rc, s);
      }
    }
  }

  // Indexes: one per key, named after the table; ours that no key names any more are dropped.
  std::map<std::string, std::string> indexes;
  // Read after any rebuild, so indexes lost with the old table are missing here and get created.
  // Indexes SQLite makes by itself for constraints have null sql and cannot be dropped, hence the
  // last condition.
  rc = Query(c, "SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL",
             {table}, [&](const db::Cursor& st) { indexes[Text(st, 0)] = Text(st, 1); });
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  std::set<std::string> wanted;
  for (const KeyDef* kp : IndexedKeys(s)) {
    const KeyDef& k = *kp;
    const std::string name = IndexName(s, k);
    const std::string sql = IndexSql(s, k);
    wanted.insert(name);
    auto it = indexes.find(name);
    // The stored text is compared whole, so a change of column, collation, direction or uniqueness
    // replaces the index.
    if (it != indexes.end() && it->second == sql) continue;
    if (it != indexes.end()) {
      rc = Run(c, "DROP INDEX " + Quote(name));
      if (rc != SQLITE_OK) return Fail(c, rc, s);
    }
    rc = Run(c, sql);
    // The low byte is the primary result code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF
    // is 19, SQLITE_CONSTRAINT.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT && k.unique() && (k.flags & KeyMergeRepeats) != 0) {
      // Repeats of a key whose repeats mean nothing: keep the first stored of each, then index.
      rc = Run(c, DropRepeatsSql(s, k));
      if (rc == SQLITE_OK) rc = Run(c, sql);
    }
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
      // The rows already stored hold duplicates of a key that is now unique.
      DriverFailure(c.db(), rc, {s.label, "Creating"});
      return Failure(Status::kDuplicateKey, {s.label, "Creating"}, k.name);
    }
    if (rc != SQLITE_OK) return Fail(c, rc, s);
  }
  const std::string ours = table + ":";
  for (const auto& [name, sql] : indexes) {
    // Only names with the table's prefix are dropped, so an index added by hand under another kind
    // of name stays.
    if (name.compare(0, ours.size(), ours) == 0 && !wanted.count(name)) {
      rc = Run(c, "DROP INDEX " + Quote(name));
      if (rc != SQLITE_OK) return Fail(c, rc, s);
    }
  }

  // Deleted and written anew, so that no tag remains for a field the schema has dropped.
  rc = Run(c, "DELETE FROM plr_columns WHERE tbl=?", {table});
  for (std::size_t i = 0; rc == SQLITE_OK && i < s.fields.size(); ++i) {
    rc = Run(c, "INSERT INTO plr_columns(tbl, col, encoding) VALUES (?, ?, ?)",
             {table, s.fields[i].name, EncodingTag(s.fields[i])});
  }
  if (rc == SQLITE_OK) {
    // The version starts at 1 and rises by one with each later migration of the table.
    rc = Run(c,
             "INSERT INTO plr_files(tbl, signature, version) VALUES (?1, ?2, 1) "
             "ON CONFLICT(tbl) DO UPDATE SET signature=?2, version=version+1",
             {table, signature});
  }
  // IGNORE keeps the counter of a table migrated before; only a new table starts at 1.
  if (rc == SQLITE_OK) rc = Run(c, "INSERT OR IGNORE INTO plr_autonumber(tbl, next) VALUES (?, 1)", {table});
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  return Status::kOk;
}

}  // namespace

// The pointers lead into the schema's own vectors, so the schema must outlive the result and stay
// unchanged meanwhile.
std::vector<const KeyDef*> IndexedKeys(const FileSchema& schema) {
  std::vector<const KeyDef*> all;
  for (const auto& k : schema.keys) all.push_back(&k);
  for (const auto& k : schema.orders) all.push_back(&k);
  return all;
}

std::string DropRepeatsSql(const FileSchema& schema, const KeyDef& key) {
  std::string columns;
  for (std::size_t i = 0; i < key.parts.size(); ++i) {
    const FieldDef& f = schema.fields[static_cast<std::size_t>(key.fieldIndexes[i])];
    if (i) columns += ", ";
    columns += Quote(f.name);
    // The grouping uses the same collation as IndexSql, otherwise values the index holds equal
    // could survive as separate groups and the unique index would fail again.
    if (f.IsText() && key.noCase()) columns += " COLLATE PLRNOCASE";
  }
  return "DELETE FROM " + Quote(schema.table) + " WHERE rowid NOT IN (SELECT MIN(rowid) FROM " +
         Quote(schema.table) + " GROUP BY " + columns + ")";
}

std::string IndexName(const FileSchema& schema, const KeyDef& key) {
  return schema.table + ":" + key.name;
}

std::string IndexSql(const FileSchema& schema, const KeyDef& key) {
  std::string sql = key.unique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  sql += Quote(IndexName(schema, key)) + " ON " + Quote(schema.table) + " (";
  for (std::size_t i = 0; i < key.parts.size(); ++i) {
    // Part i and fieldIndexes[i] describe the same column, so the indexes must be resolved against
    // this schema before the call.
    const FieldDef& f = schema.fields[static_cast<std::size_t>(key.fieldIndexes[i])];
    if (i) sql += ", ";
    sql += Quote(f.name);
    if (f.IsText() && key.noCase()) sql += " COLLATE PLRNOCASE";
    if (key.parts[i].descending) sql += " DESC";
  }
  if (key.filterField >= 0) {
    // The row id as the order's last term, then the filter field: checked in the index, never ordered by.
    sql += ", " + Quote(kRowIdColumn) + ", " +
           Quote(schema.fields[static_cast<std::size_t>(key.filterField)].name);
  }
  sql += ")";
  return sql;
}

// Field order counts too: swapping two fields gives another signature and so a migration. The
// label is not part of it.
std::string Signature(const FileSchema& schema) {
  std::string sig = "v1|" + schema.table;
  for (const auto& f : schema.fields) sig += "|" + f.name + ":" + EncodingTag(f);
  for (const auto& k : schema.keys) sig += "|" + IndexSql(schema, k);
  for (const auto& k : schema.orders) sig += "|" + IndexSql(schema, k);
  if (schema.autoNumberField >= 0)
    sig += "|auto:" + schema.fields[static_cast<std::size_t>(schema.autoNumberField)].name;
  return sig;
}

Status EnsureMeta(Connection& c, Where where) {
  const int rc = c.Exec(kMetaSql);
  if (rc != SQLITE_OK) return DriverFailure(c.db(), rc, where);
  return Status::kOk;
}

Status EnsureTable(Connection& c, const FileSchema& s) {
  const std::string signature = Signature(s);
  auto current = [&](std::string& out) {
    // With no row for the table the result stays empty, which no signature equals, as each begins
    // with v1.
    out.clear();
    return Query(c, "SELECT signature FROM plr_files WHERE tbl=?", {s.table},
                 [&](const db::Cursor& st) { out = Text(st, 0); });
  };
  std::string stored;
  int rc = current(stored);
  if (rc == SQLITE_OK && stored == signature) return Status::kOk;
  if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_ERROR) return Fail(c, rc, s);  // no such table: created below

  // SQLite does not allow BEGIN inside a transaction, so a savepoint is used there. BEGIN
  // IMMEDIATE takes the write lock at once, before the signature is read again.
  const bool nested = c.transactionDepth() > 0;
  rc = c.Exec(nested ? "SAVEPOINT plr_migrate" : "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return Fail(c, rc, s);
  Status result = EnsureMeta(c, {s.label, "Creating"});
  if (result == Status::kOk) {
    // Another connection may have migrated the table between the first read and the lock. If the
    // signature matches now, Migrate is skipped and the version does not rise twice.
    rc = current(stored);
    if (rc != SQLITE_OK) {
      result = Fail(c, rc, s);
    } else if (stored != signature) {
      result = Migrate(c, s, signature);
    }
  }
  return db::EndMigration(c, nested, result, [&](int failed) { return Fail(c, failed, s); });
}

}  // namespace plr::data::sqlite
