/*
 * Brings the server's tables in line with the file schemas and records what was done in
 * bookkeeping tables of its own. EnsureTable compares a schema's signature with the stored one
 * and, when they differ, has Migrate create or extend the table, convert columns whose encoding
 * changed, and make or drop indexes. Migrate writes the new tags and signature last, in the
 * transaction or savepoint EnsureTable opened, so it must not be called without one. Index
 * definitions are kept and compared in the embedded form and pass through ServerIndexSql only when
 * run.
 */
#include "platform/data/postgres/ddl.h"

#include <map>
#include <set>
#include <vector>

#include "platform/data/postgres/dialect.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/ddl.h"

namespace plr::data::postgres {

namespace {

using db::Quote;
using sqlite::EncodingTag;
using sqlite::Storage;
using sqlite::StorageOf;

// IF NOT EXISTS lets this run before each migration. The names use collation "C", so they compare
// byte by byte whatever the database's own collation.
constexpr const char* kMetaSql =
    "CREATE TABLE IF NOT EXISTS plr_files(tbl TEXT COLLATE \"C\" PRIMARY KEY, signature TEXT NOT NULL, "
    "version BIGINT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS plr_columns(tbl TEXT COLLATE \"C\" NOT NULL, col TEXT COLLATE \"C\" NOT NULL,"
    " encoding TEXT NOT NULL, PRIMARY KEY(tbl, col));"
    "CREATE TABLE IF NOT EXISTS plr_indexes(name TEXT COLLATE \"C\" PRIMARY KEY, tbl TEXT COLLATE \"C\" NOT "
    "NULL,"
    " sql TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS plr_autonumber(tbl TEXT COLLATE \"C\" PRIMARY KEY, next BIGINT NOT NULL);";

// Runs a statement with bound texts; for each row calls `row`.
template <class Row>
int Query(db::Connection& c, const std::string& sql, const std::vector<std::string>& params, Row&& row) {
  db::Statement st;
  int rc = c.Prepare(sql, st);
  if (rc != db::kOk) return rc;
  // Parameters count from 1 in the SQL: params[0] is bound to ?1.
  for (std::size_t i = 0; i < params.size(); ++i) st->BindText(static_cast<int>(i + 1), params[i]);
  while ((rc = st->Step()) == db::kRow) row(*st);
  return rc == db::kDone ? db::kOk : rc;
}

int Run(db::Connection& c, const std::string& sql, const std::vector<std::string>& params = {}) {
  return Query(c, sql, params, [](const db::Cursor&) {});
}

Status Fail(db::Connection& c, int rc, const FileSchema& s) {
  return c.Fail(rc, {s.label, "Creating"});
}

// Converts the columns whose stored form changed: a new column takes the converted values of each
// row, then replaces the old one.
int Convert(db::Connection& c, const FileSchema& s, const FieldDef& f, const std::string& oldTag) {
  const std::string table = Quote(s.table);
  // A temporary name beside the old column, which must stay readable until each row is converted.
  const std::string fresh = Quote(f.name + ":new");
  int rc = c.Exec("ALTER TABLE " + table + " ADD COLUMN " + fresh + " " + ColumnDeclaration(f));
  if (rc != db::kOk) return rc;
  db::Statement update;
  rc = c.Prepare("UPDATE " + table + " SET " + fresh + " = ?1 WHERE rowid = ?2", update);
  if (rc != db::kOk) return rc;
  // The old values are all read into memory before the first update, so the reading statement is
  // finished by the time rows change.
  std::vector<std::pair<std::int64_t, core::Value>> rows;
  rc = Query(c, "SELECT rowid, " + Quote(f.name) + " FROM " + table, {}, [&](const db::Cursor& st) {
    rows.emplace_back(st.ColumnInt64(0), sqlite::ColumnStored(st, 1));
  });
  for (std::size_t i = 0; rc == db::kOk && i < rows.size(); ++i) {
    // The old tag says how to read the stored value; the field's present definition says how to
    // write it.
    sqlite::BindStored(*update, 1, sqlite::EncodeValue(f, sqlite::DecodeTagged(oldTag, rows[i].second)));
    update->BindInt64(2, rows[i].first);
    rc = update->Step();
    // Reset comes after each run, so the same prepared update can take the next row's values.
    update->Reset();
    if (rc == db::kDone) rc = db::kOk;
  }
  // The old column goes first, because its name must be free before the new one can take it.
  if (rc == db::kOk) rc = c.Exec("ALTER TABLE " + table + " DROP COLUMN " + Quote(f.name));
  if (rc == db::kOk) rc = c.Exec("ALTER TABLE " + table + " RENAME COLUMN " + fresh + " TO " + Quote(f.name));
  return rc;
}

Status Migrate(db::Connection& c, const FileSchema& s, const std::string& signature) {
  const std::string& table = s.table;
  std::set<std::string> have;
  // No columns found means that the table does not exist yet in the current schema.
  int rc = Query(c,
                 "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                 "AND table_name = ?1",
                 {table}, [&](const db::Cursor& st) { have.insert(std::string(st.ColumnText(0))); });
  if (rc != db::kOk) return Fail(c, rc, s);
  if (have.empty()) {
    std::string sql = "CREATE TABLE " + Quote(table) + " (rowid BIGSERIAL PRIMARY KEY";
    for (const auto& f : s.fields) sql += ", " + Quote(f.name) + " " + ColumnDeclaration(f);
    rc = c.Exec(sql + ")");
    if (rc != db::kOk) return Fail(c, rc, s);
  } else {
    std::map<std::string, std::string> oldTags;
    rc = Query(c, "SELECT col, encoding FROM plr_columns WHERE tbl = ?1", {table}, [&](const db::Cursor& st) {
      oldTags[std::string(st.ColumnText(0))] = std::string(st.ColumnText(1));
    });
    if (rc != db::kOk) return Fail(c, rc, s);
    // Only the schema's fields are visited, so a column that no field names any more stays in the
    // table. Its NOT NULL default lets inserts leave it out.
    for (const auto& f : s.fields) {
      auto tag = oldTags.find(f.name);
      if (!have.count(f.name)) {
        rc = c.Exec("ALTER TABLE " + Quote(table) + " ADD COLUMN " + Quote(f.name) + " " +
                    ColumnDeclaration(f));
      } else if (tag != oldTags.end() && tag->second != EncodingTag(f)) {
        // Reached only when a recorded tag differs from the present one; a column without a
        // recorded tag is left as it is.
        rc = Convert(c, s, f, tag->second);
      }
      if (rc != db::kOk) return Fail(c, rc, s);
    }
  }

  // Indexes: one per key; those whose definition changed are made again, ours that no key names
  // any more are dropped.
  std::map<std::string, std::string> indexes;
  rc = Query(c, "SELECT name, sql FROM plr_indexes WHERE tbl = ?1", {table}, [&](const db::Cursor& st) {
    indexes[std::string(st.ColumnText(0))] = std::string(st.ColumnText(1));
  });
  if (rc != db::kOk) return Fail(c, rc, s);
  std::set<std::string> wanted;
  for (const KeyDef* kp : sqlite::IndexedKeys(s)) {
    const KeyDef& k = *kp;
    const std::string name = sqlite::IndexName(s, k);
    // The embedded form is what gets compared and stored; the server's form is derived from it at
    // each Exec.
    const std::string sql = sqlite::IndexSql(s, k);
    wanted.insert(name);
    auto it = indexes.find(name);
    if (it != indexes.end() && it->second == sql) continue;
    rc = c.Exec("DROP INDEX IF EXISTS " + Quote(name));
    // In PostgreSQL a failed statement blocks the rest of its transaction. Going back to this
    // savepoint lets the work go on after a refused index.
    if (rc == db::kOk) rc = c.Exec("SAVEPOINT plr_index");
    if (rc == db::kOk) rc = c.Exec(ServerIndexSql(sql));
    // The low byte holds the general code, whatever detail the higher bits add. The result of the
    // rollback is not put in rc, so the tests below still see the constraint failure.
    if ((rc & 0xFF) == db::kConstraint) c.Exec("ROLLBACK TO SAVEPOINT plr_index");
    if ((rc & 0xFF) == db::kConstraint && k.unique() && (k.flags & KeyMergeRepeats) != 0) {
      // Repeats of a key whose repeats mean nothing: keep the first stored of each, then index.
      rc = c.Exec(sqlite::DropRepeatsSql(s, k));
      if (rc == db::kOk) rc = c.Exec(ServerIndexSql(sql));
    }
    if ((rc & 0xFF) == db::kConstraint) {
      // The rows already stored hold duplicates of a key that is now unique.
      c.Fail(rc, {s.label, "Creating"});
      // Reached when the key does not allow merging, or when the index was refused again after the
      // repeats were dropped.
      return db::Failure(Status::kDuplicateKey, {s.label, "Creating"}, k.name);
    }
    // Ends the savepoint before the next key sets one under the same name.
    if (rc == db::kOk) rc = c.Exec("RELEASE SAVEPOINT plr_index");
    if (rc == db::kOk)
      rc = Run(c,
               "INSERT INTO plr_indexes(name, tbl, sql) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(name) DO UPDATE SET tbl = excluded.tbl, sql = excluded.sql",
               {name, table, sql});
    if (rc != db::kOk) return Fail(c, rc, s);
  }
  // Runs over the copy read at the start, so deleting from plr_indexes does not disturb the loop.
  for (const auto& [name, sql] : indexes) {
    if (wanted.count(name)) continue;
    rc = c.Exec("DROP INDEX IF EXISTS " + Quote(name));
    if (rc == db::kOk) rc = Run(c, "DELETE FROM plr_indexes WHERE name = ?1", {name});
    if (rc != db::kOk) return Fail(c, rc, s);
  }

  // The tags are written anew as a whole, which also removes those of fields that are gone.
  rc = Run(c, "DELETE FROM plr_columns WHERE tbl = ?1", {table});
  for (std::size_t i = 0; rc == db::kOk && i < s.fields.size(); ++i) {
    rc = Run(c, "INSERT INTO plr_columns(tbl, col, encoding) VALUES (?1, ?2, ?3)",
             {table, s.fields[i].name, EncodingTag(s.fields[i])});
  }
  if (rc == db::kOk) {
    // A table's version starts at 1 and grows by one with each migration.
    rc = Run(c,
             "INSERT INTO plr_files(tbl, signature, version) VALUES (?1, ?2, 1) "
             "ON CONFLICT(tbl) DO UPDATE SET signature = excluded.signature, version = plr_files.version + 1",
             {table, signature});
  }
  // DO NOTHING keeps the number a table has already reached.
  if (rc == db::kOk)
    rc = Run(c, "INSERT INTO plr_autonumber(tbl, next) VALUES (?1, 1) ON CONFLICT(tbl) DO NOTHING", {table});
  if (rc != db::kOk) return Fail(c, rc, s);
  return Status::kOk;
}

}  // namespace

// Every form is NOT NULL with a default, so a column can be added to a table that already holds
// rows. A wide decimal is stored as text, so its default is encoded with the field's own size and
// places.
std::string ColumnDeclaration(const FieldDef& f) {
  switch (StorageOf(f)) {
    case Storage::kText:
      return "TEXT COLLATE \"C\" NOT NULL DEFAULT ''";
    case Storage::kReal:
      return "DOUBLE PRECISION NOT NULL DEFAULT 0";
    case Storage::kWide:
      return "TEXT COLLATE \"C\" NOT NULL DEFAULT '" + sqlite::EncodeWide(core::Decimal(), f.size, f.places) +
             "'";
    case Storage::kInteger:
      break;
  }
  return "BIGINT NOT NULL DEFAULT 0";
}

// For example, CREATE INDEX "i" ON "t" ("a") ends as ("a", rowid). CREATE UNIQUE INDEX does not
// match the prefix and gets no added column, nor does an index that already names the row id.
std::string ServerIndexSql(const std::string& sql) {
  const std::string embedded = Quote(sqlite::kRowIdColumn);
  std::string out = sql;
  bool rowId = false;
  for (std::size_t at = out.find(embedded); at != std::string::npos; at = out.find(embedded, at)) {
    out.replace(at, embedded.size(), "rowid");
    rowId = true;
  }
  // An embedded index that allows repeats ends with the row id of its own accord, and lists order
  // their ties by it; a server index does not, and without it every run of equal values (all the
  // items without a UPC, the lines of one ticket) is sorted again on each page. A unique index needs
  // no tie order.
  static const std::string kRepeats = "CREATE INDEX ";
  if (!rowId && out.compare(0, kRepeats.size(), kRepeats) == 0 && !out.empty() && out.back() == ')')
    out.insert(out.size() - 1, ", rowid");
  return out;
}

Status EnsureMeta(db::Connection& c, db::Where where) {
  int rc = db::kOk;
  // Another workstation may be making the same tables: the first one does, the others wait for it.
  const bool own = !c.InTransaction();
  // A negative timeout is replaced by 5000 milliseconds.
  if (own) rc = c.BeginWrite(std::chrono::milliseconds(c.busyTimeoutMs() < 0 ? 5000 : c.busyTimeoutMs()));
  if (rc == db::kOk) rc = c.Exec(kMetaSql);
  if (rc == db::kOk) rc = c.Exec(FunctionsSql());
  // Only a transaction begun here is committed or rolled back here; otherwise the caller's stays
  // open, even on failure.
  if (own) {
    if (rc == db::kOk) {
      rc = c.Exec("COMMIT");
    } else {
      // The failure is recorded before ROLLBACK runs as a further statement on the same
      // connection.
      const Status s = c.Fail(rc, where);
      c.Exec("ROLLBACK");
      return s;
    }
  }
  if (rc != db::kOk) return c.Fail(rc, where);
  return Status::kOk;
}

Status EnsureTable(db::Connection& c, const FileSchema& s) {
  const std::string signature = sqlite::Signature(s);
  auto current = [&](std::string& out) {
    // Cleared first, so a table without a row in plr_files gives an empty text, which differs from
    // the signature and leads to a migration.
    out.clear();
    return Query(c, "SELECT signature FROM plr_files WHERE tbl = ?1", {s.table},
                 [&](const db::Cursor& st) { out = std::string(st.ColumnText(0)); });
  };
  std::string stored;
  if (c.transactionDepth() == 0) {
    // Read outside a transaction: a failure here leaves nothing to roll back.
    const int rc = current(stored);
    if (rc == db::kOk && stored == signature) return Status::kOk;
  }
  // Inside a caller's transaction a savepoint is used, so that a failure here can be undone
  // without losing the caller's earlier work.
  const bool nested = c.InTransaction();
  int rc = nested ? c.Exec("SAVEPOINT plr_migrate")
                  : c.BeginWrite(std::chrono::milliseconds(c.busyTimeoutMs() < 0 ? 5000 : c.busyTimeoutMs()));
  if (rc != db::kOk) return Fail(c, rc, s);
  Status result = Status::kOk;
  // The tables are made before the signature is read again: the first read may have failed because
  // plr_files did not exist, and another workstation may have migrated in the meantime.
  rc = c.Exec(kMetaSql);
  if (rc == db::kOk) rc = current(stored);
  if (rc != db::kOk) {
    result = Fail(c, rc, s);
  } else if (stored != signature) {
    result = Migrate(c, s, signature);
  }
  return db::EndMigration(c, nested, result, [&](int failed) { return Fail(c, failed, s); });
}

}  // namespace plr::data::postgres
