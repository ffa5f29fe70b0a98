// The server backend beside hand-written libpq programs doing the same work on the same server, in
// alternating rounds:
//
//   posting  posting 10,000 lines (the posting benchmark's company, bench/common/posting_company.h,
//            copied onto two schemas before each round, not timed) against the same rows written by
//            hand: the tickets, lines, layers and stock read by a few statements, every changed row
//            then written with libpq in pipeline mode (its answers read at the end), one transaction
//            under the company's lock. After each round the two schemas are compared table by table
//            (every row, row ids included): they must be the same.
//   copy     `plr_company copy` of an embedded company onto the server (CopyCompany, its row counts
//            and checksums compared on both sides) against the same tables filled by hand with COPY
//            in one transaction: the tables, their rows read from the embedded file with sqlite3 and
//            sent as COPY text, the indexes, the data layer's own tables, each table analysed. The
//            first round compares the two copies table by table.
//   pages    a page of 30 items read through a view (key order: the first page and the page after
//            the middle; a header order of the item list) against the same statement written by
//            hand, prepared once and run with its parameters (libpq), every value of the page read.
//
//   server_bench <connection> [folder] [rounds] [measures] [items]
//       connection: libpq string or URI of the server (no password); folder: kept companies (default:
//       a folder under the system's temporary folder); 5 rounds; measures: any of posting, copy and
//       pages, joined by commas (default all three), or posting-once (one posting of the library
//       alone, after a first run made its company); items of the copied company (default 370,000:
//       about 1.23 million rows, items, layers and stock rows).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/posting_company.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "platform/data/db.h"
#include "platform/data/file_manager.h"
#include "platform/data/postgres/ddl.h"
#include "platform/data/postgres/dialect.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/view.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using core::Decimal;

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(2);
}

// A session of the hand-written side.
class Pg {
 public:
  explicit Pg(const std::string& connection) : pg_(PQconnectdb(connection.c_str())) {
    if (PQstatus(pg_) != CONNECTION_OK) Die(std::string("connect: ") + PQerrorMessage(pg_));
    PQsetNoticeProcessor(
        pg_, [](void*, const char*) {}, nullptr);
  }
  ~Pg() { PQfinish(pg_); }
  Pg(const Pg&) = delete;
  Pg& operator=(const Pg&) = delete;
  PGconn* get() const { return pg_; }

  // Runs SQL (several statements allowed); ends the program when it fails.
  void Exec(const std::string& sql) {
    PGresult* r = PQexec(pg_, sql.c_str());
    Check(r, sql);
    PQclear(r);
  }
  // Runs a query with text parameters; the caller clears the result.
  PGresult* Query(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(pg_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    Check(r, sql);
    return r;
  }
  std::string Value(const std::string& sql) {
    PGresult* r = Query(sql);
    std::string v = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  }
  void Check(PGresult* r, const std::string& what) {
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN && s != PGRES_PIPELINE_SYNC) {
      const std::string message = PQresultErrorMessage(r);
      PQclear(r);
      Die(what.substr(0, 200) + ": " + message);
    }
  }

 private:
  PGconn* pg_;
};

std::string Literal(PGconn* pg, const std::string& text) {
  char* q = PQescapeLiteral(pg, text.c_str(), text.size());
  std::string out = q;
  PQfreemem(q);
  return out;
}

std::string Ident(const std::string& name) {
  return data::db::Quote(name);
}

void DropSchema(Pg& pg, const std::string& schema) {
  pg.Exec("DROP SCHEMA IF EXISTS " + Ident(schema) + " CASCADE");
}

// A folder naming a server company (its server.ini), made once.
void ServerFolder(const std::filesystem::path& folder, const std::string& connection,
                  const std::string& schema) {
  if (std::filesystem::exists(folder / data::Company::kServerSettingsName)) return;
  std::string error;
  if (!data::UseServer(folder, connection, schema, &error)) Die(error);
}

// Copies the embedded company in `from` onto the server company of `to` (its schema dropped first).
void CopyToServer(Pg& pg, const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::string& schema) {
  DropSchema(pg, schema);
  std::string error;
  if (!data::CopyCompany(from, to, {}, nullptr, &error)) Die("copy onto the server: " + error);
}

// The tables of a company's schema: its files and the data layer's own tables.
std::vector<std::string> TablesOf(Pg& pg, const std::string& schema) {
  PGresult* r = pg.Query("SELECT tbl FROM " + Ident(schema) + ".plr_files ORDER BY tbl");
  std::vector<std::string> out{"plr_files", "plr_columns", "plr_indexes", "plr_autonumber"};
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  return out;
}

// Compares two schemas table by table, every row (row ids included); ends the program on a difference.
void ExpectSameTables(Pg& pg, const std::string& a, const std::string& b, const char* what) {
  const std::vector<std::string> tables = TablesOf(pg, a);
  if (tables != TablesOf(pg, b)) Die(std::string(what) + ": the two sides hold different tables");
  std::int64_t rows = 0;
  for (const std::string& t : tables) {
    const std::string ta = Ident(a) + "." + Ident(t), tb = Ident(b) + "." + Ident(t);
    const std::string differ =
        pg.Value("SELECT count(*) FROM ((SELECT * FROM " + ta + " EXCEPT ALL SELECT * FROM " + tb +
                 ") UNION ALL (SELECT * FROM " + tb + " EXCEPT ALL SELECT * FROM " + ta + ")) d");
    if (differ != "0")
      Die(std::string(what) + ": " + differ + " rows of " + t + " differ between the two sides");
    rows += std::stoll(pg.Value("SELECT count(*) FROM " + ta));
  }
  std::fprintf(stderr, "  %s: the two sides are the same (%zu tables, %lld rows)\n", what, tables.size(),
               static_cast<long long>(rows));
}

// The key of the company's advisory lock, as the server backend takes it for a writing transaction.
std::int64_t LockKey(std::string_view schema) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : std::string_view("plr/")) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  for (const char c : schema) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::int64_t>(h);
}

// --- posting ---

// A decimal with `places` places as its stored form (the value scaled by 10^places).
std::string Scaled(const Decimal& d, int places) {
  return std::to_string(static_cast<long long>(d.Round(places).mantissa()));
}
Decimal Unscaled(const char* stored, int places) {
  return Decimal::FromParts(std::strtoll(stored, nullptr, 10), places);
}
std::string Real(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Sends commands in pipeline mode and reads their answers at the end.
class Pipeline {
 public:
  explicit Pipeline(Pg& pg) : pg_(pg) {
    if (PQenterPipelineMode(pg_.get()) != 1) Die("pipeline mode");
  }
  void Prepare(const std::string& name, const std::string& sql) {
    if (PQsendPrepare(pg_.get(), name.c_str(), sql.c_str(), 0, nullptr) != 1) Die(PQerrorMessage(pg_.get()));
    ++sent_;
  }
  void Run(const std::string& name, const std::vector<std::string>& params) {
    values_.clear();
    for (const auto& p : params) values_.push_back(p.c_str());
    if (PQsendQueryPrepared(pg_.get(), name.c_str(), static_cast<int>(values_.size()), values_.data(),
                            nullptr, nullptr, 0) != 1)
      Die(PQerrorMessage(pg_.get()));
    ++sent_;
  }
  // Reads every answer; ends the program at the first failure.
  void Finish() {
    if (PQpipelineSync(pg_.get()) != 1) Die("pipeline sync");
    for (int i = 0; i < sent_; ++i) {
      PGresult* r = PQgetResult(pg_.get());
      if (r == nullptr) Die("a pipelined command gave no answer");
      pg_.Check(r, "a pipelined write");
      PQclear(r);
      while ((r = PQgetResult(pg_.get())) != nullptr) PQclear(r);
    }
    PGresult* sync = PQgetResult(pg_.get());
    pg_.Check(sync, "pipeline sync");
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Die("no pipeline sync");
    PQclear(sync);
    if (PQexitPipelineMode(pg_.get()) != 1) Die("pipeline end");
  }

 private:
  Pg& pg_;
  int sent_ = 0;
  std::vector<const char*> values_;
};

// The posting of batch 1 written by hand: what the posting engine writes for the benchmark's company
// (pick tickets of one batch, first in first out, each line's removal from its source releasing its
// commitment), every changed row written once in pipeline mode.
bench::Times PostByHand(const std::string& connection, const std::string& schema) {
  Pg pg(connection);
  pg.Exec("SET search_path TO " + Ident(schema));
  const core::Date date = core::MakeDate(3, 14, 2025);
  const auto t0 = Clock::now();
  const double cpu0 = bench::CpuMs();
  pg.Exec("BEGIN");
  PQclear(pg.Query("SELECT pg_advisory_xact_lock($1::bigint)", {std::to_string(LockKey(schema))}));
  // The tickets to post, in the order of their batch key.
  struct Ticket {
    std::string row, id;
    std::int64_t date = 0;
  };
  std::vector<Ticket> tickets;
  PGresult* r = pg.Query(
      "SELECT rowid, \"TicketID\", \"Date\" FROM \"INTICKET\" WHERE \"BatchID\" = 1 AND \"Posted\" = 0 "
      "ORDER BY \"BatchID\", \"TicketID\", rowid");
  for (int i = 0; i < PQntuples(r); ++i)
    tickets.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), std::atoll(PQgetvalue(r, i, 2))});
  PQclear(r);
  // Their lines, in each ticket's key order.
  struct Line {
    std::string row, item, from, bin;
    Decimal qty, release;
  };
  std::map<std::string, std::vector<Line>> lines;
  r = pg.Query(
      "SELECT l.rowid, l.\"TicketID\", l.\"ItemID\", l.\"LocationFrom\", l.\"BinFrom\", l.\"Quantity\", "
      "l.\"ExtQuantity\" FROM \"INTKDET\" l JOIN \"INTICKET\" t ON t.\"TicketID\" = l.\"TicketID\" "
      "WHERE t.\"BatchID\" = 1 AND t.\"Posted\" = 0 AND l.\"AssemblyID\" = 0 ORDER BY l.\"TicketID\", "
      "l.rowid");
  for (int i = 0; i < PQntuples(r); ++i) {
    lines[PQgetvalue(r, i, 1)].push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 2), PQgetvalue(r, i, 3),
                                          PQgetvalue(r, i, 4), Unscaled(PQgetvalue(r, i, 5), 4),
                                          Unscaled(PQgetvalue(r, i, 6), 4)});
  }
  PQclear(r);
  // The layers of every item, oldest first.
  struct Layer {
    std::string row;
    Decimal qty, used, unit;
    bool changed = false;
  };
  std::map<std::string, std::vector<Layer>> layers;
  r = pg.Query(
      "SELECT rowid, \"ItemID\", \"Quantity\", \"QuantityUsed\", \"UnitCost\" FROM \"INPURCH\" "
      "ORDER BY \"ItemID\", \"Date\", rowid");
  for (int i = 0; i < PQntuples(r); ++i) {
    layers[PQgetvalue(r, i, 1)].push_back({PQgetvalue(r, i, 0), Unscaled(PQgetvalue(r, i, 2), 4),
                                           Unscaled(PQgetvalue(r, i, 3), 4),
                                           Decimal::FromDouble(std::strtod(PQgetvalue(r, i, 4), nullptr))});
  }
  PQclear(r);
  // The ledger's next number and journal, and the fiscal period of the posting date.
  const std::int64_t next =
      std::max(std::stoll(pg.Value("SELECT next FROM plr_autonumber WHERE tbl = 'GLTRANS'")),
               std::stoll(pg.Value("SELECT COALESCE(MAX(\"RecordID\"), 0) + 1 FROM \"GLTRANS\"")));
  std::int64_t journal = std::stoll(pg.Value("SELECT COALESCE(MAX(\"JournalNo\"), 0) FROM \"GLTRANS\"")) + 1;
  const std::string periodText = "03/25";
  const std::string period = pg.Value("SELECT \"FiscalPeriod\" FROM \"GLFISCAL\" WHERE \"PeriodText\" = " +
                                      Literal(pg.get(), periodText));

  Pipeline p(pg);
  p.Prepare("gl",
            "INSERT INTO \"GLTRANS\" (\"RecordID\", \"FiscalPeriod\", \"PeriodText\", \"JournalNo\") "
            "VALUES ($1, $2, $3, $4)");
  p.Prepare("line",
            "UPDATE \"INTKDET\" SET \"UnitCost\" = $1, \"NetSalesPrice\" = $2, \"CostOfGoodsSold\" = $3, "
            "\"GLTransID\" = $4 WHERE rowid = $5");
  p.Prepare("ticket",
            "UPDATE \"INTICKET\" SET \"Posted\" = 1, \"FiscalPeriod\" = $1, \"PeriodText\" = $2 "
            "WHERE rowid = $3");
  p.Prepare("layer", "UPDATE \"INPURCH\" SET \"QuantityUsed\" = $1 WHERE rowid = $2");
  p.Prepare("stock",
            "UPDATE \"INITEM\" SET \"Quantity\" = \"Quantity\" + $1, \"Committed\" = \"Committed\" + $2 "
            "WHERE \"ItemID\" = $3 AND \"LocationID\" = $4 AND \"BinID\" = $5");
  p.Prepare("item",
            "UPDATE \"INMASTER\" SET \"OnHand\" = \"OnHand\" + $1, \"Committed\" = \"Committed\" + $2 "
            "WHERE \"ItemID\" = $3");
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<Decimal, Decimal>> moved;
  std::map<std::string, std::pair<Decimal, Decimal>> items;
  std::int64_t gl = next;
  for (const Ticket& t : tickets) {
    p.Run("gl", {std::to_string(gl), period, periodText, std::to_string(journal)});
    for (const Line& l : lines[t.id]) {
      // First in, first out: the oldest open layers give what the line removes.
      Decimal left = l.qty, found;
      for (Layer& layer : layers[l.item]) {
        const Decimal open = layer.qty - layer.used;
        if (left <= Decimal(0)) break;
        if (open <= Decimal(0)) continue;
        const Decimal take = std::min(left, open);
        found += take * layer.unit;
        layer.used += take;
        layer.changed = true;
        left -= take;
      }
      const Decimal value = found.Round(4);
      const Decimal unit = l.qty.IsZero() ? Decimal(0) : value / l.qty;
      p.Run("line", {Real(unit.ToDouble()), Scaled(value, 4), Scaled(value, 2), std::to_string(gl), l.row});
      auto& [h, c] = moved[{l.item, l.from, l.bin}];
      h -= l.qty;
      c -= l.release;
      auto& [onHand, committed] = items[l.item];
      onHand -= l.qty;
      committed -= l.release;
    }
    p.Run("ticket", {period, periodText, t.row});
    ++gl;
    ++journal;
  }
  for (const auto& [item, list] : layers) {
    for (const Layer& layer : list) {
      if (layer.changed) p.Run("layer", {Scaled(layer.used, 4), layer.row});
    }
  }
  for (const auto& [place, move] : moved) {
    p.Run("stock", {Scaled(move.first, 4), Scaled(move.second, 4), std::get<0>(place), std::get<1>(place),
                    std::get<2>(place)});
  }
  for (const auto& [item, move] : items) p.Run("item", {Scaled(move.first, 4), Scaled(move.second, 4), item});
  p.Finish();
  pg.Exec("UPDATE \"INBATCH\" SET \"DateLastPosting\" = " + std::to_string(date) +
          " WHERE \"BatchID\" = 1; UPDATE plr_autonumber SET next = " + std::to_string(gl) +
          " WHERE tbl = 'GLTRANS' AND next < " + std::to_string(gl) + "; COMMIT");
  const double cpu1 = bench::CpuMs();
  const auto t1 = Clock::now();
  return {bench::Ms(t0, t1), cpu1 - cpu0};
}

// --- copy ---

// A column's declaration on the server for its stored form (the encoding tag of plr_columns), as
// the server backend declares it.
std::string Declaration(const std::string& tag) {
  if (tag == "T" || tag == "C") return "TEXT COLLATE \"C\" NOT NULL DEFAULT ''";
  if (tag == "R") return "DOUBLE PRECISION NOT NULL DEFAULT 0";
  if (!tag.empty() && tag[0] == 'W') {
    const std::size_t dot = tag.find('.');
    const int digits = std::stoi(tag.substr(1, dot - 1));
    const int places = dot == std::string::npos ? 0 : std::stoi(tag.substr(dot + 1));
    return "TEXT COLLATE \"C\" NOT NULL DEFAULT '" + data::sqlite::EncodeWide(Decimal(), digits, places) +
           "'";
  }
  return "BIGINT NOT NULL DEFAULT 0";
}

// Appends a value of the current row as COPY's text form takes it.
void CopyValue(sqlite3_stmt* st, int col, std::string& out) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      out += std::to_string(sqlite3_column_int64(st, col));
      return;
    case SQLITE_FLOAT: {
      char b[40];
      const auto end = std::to_chars(b, b + sizeof b, sqlite3_column_double(st, col)).ptr;
      out.append(b, static_cast<std::size_t>(end - b));
      return;
    }
    case SQLITE_NULL:
      out += "\\N";
      return;
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      const int size = sqlite3_column_bytes(st, col);
      for (int i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\\') {
          out += "\\\\";
        } else if (c == '\t') {
          out += "\\t";
        } else if (c == '\n') {
          out += "\\n";
        } else if (c == '\r') {
          out += "\\r";
        } else {
          out += c;
        }
      }
    }
  }
}

// The embedded company in `source` copied by hand into the schema `schema`: the same tables, rows,
// indexes and data layer's own tables as `plr_company copy` makes, in one transaction, the rows of
// each table sent with COPY.
bench::Times CopyByHand(const std::string& connection, const std::filesystem::path& source,
                        const std::string& schema) {
  Pg pg(connection);
  const auto t0 = Clock::now();
  const double cpu0 = bench::CpuMs();
  sqlite3* db = bench::OpenReadOnly(source / data::Company::kDatabaseName);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  pg.Exec("BEGIN; CREATE SCHEMA " + Ident(schema) + "; SET LOCAL search_path TO " + Ident(schema));
  pg.Exec(
      "CREATE TABLE plr_files(tbl TEXT COLLATE \"C\" PRIMARY KEY, signature TEXT NOT NULL, version BIGINT "
      "NOT "
      "NULL);"
      "CREATE TABLE plr_columns(tbl TEXT COLLATE \"C\" NOT NULL, col TEXT COLLATE \"C\" NOT NULL, encoding "
      "TEXT "
      "NOT NULL, PRIMARY KEY(tbl, col));"
      "CREATE TABLE plr_indexes(name TEXT COLLATE \"C\" PRIMARY KEY, tbl TEXT COLLATE \"C\" NOT NULL, sql "
      "TEXT "
      "NOT NULL);"
      "CREATE TABLE plr_autonumber(tbl TEXT COLLATE \"C\" PRIMARY KEY, next BIGINT NOT NULL);" +
      data::postgres::FunctionsSql());
  // Sends the rows of a query on the embedded file into a table of the server.
  auto copy = [&](const std::string& table, const std::string& columns, const std::string& select) {
    PGresult* r = PQexec(pg.get(), ("COPY " + Ident(table) + " (" + columns + ") FROM STDIN").c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) pg.Check(r, "COPY " + table);
    PQclear(r);
    sqlite3_stmt* st = bench::Prepare(db, select.c_str());
    const int width = sqlite3_column_count(st);
    std::string block;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < width; ++c) {
        if (c > 0) block += '\t';
        CopyValue(st, c, block);
      }
      block += '\n';
      if (block.size() >= (1 << 20)) {
        if (PQputCopyData(pg.get(), block.data(), static_cast<int>(block.size())) != 1) Die("COPY data");
        block.clear();
      }
    }
    sqlite3_finalize(st);
    if (!block.empty() && PQputCopyData(pg.get(), block.data(), static_cast<int>(block.size())) != 1)
      Die("COPY data");
    if (PQputCopyEnd(pg.get(), nullptr) != 1) Die("COPY end");
    for (PGresult* end = PQgetResult(pg.get()); end != nullptr; end = PQgetResult(pg.get())) {
      pg.Check(end, "COPY " + table);
      PQclear(end);
    }
  };
  copy("plr_files", "tbl, signature, version", "SELECT tbl, signature, version FROM plr_files");
  copy("plr_columns", "tbl, col, encoding", "SELECT tbl, col, encoding FROM plr_columns");
  copy("plr_autonumber", "tbl, next", "SELECT tbl, next FROM plr_autonumber");
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> columns;
  sqlite3_stmt* st = bench::Prepare(db, "SELECT tbl, col, encoding FROM plr_columns");
  while (sqlite3_step(st) == SQLITE_ROW)
    columns[bench::Text(st, 0)].emplace_back(bench::Text(st, 1), bench::Text(st, 2));
  sqlite3_finalize(st);
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> indexes;
  st =
      bench::Prepare(db,
                     "SELECT tbl_name, name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                     "ORDER BY name");
  while (sqlite3_step(st) == SQLITE_ROW)
    indexes[bench::Text(st, 0)].emplace_back(bench::Text(st, 1), bench::Text(st, 2));
  sqlite3_finalize(st);
  std::map<std::string, std::int64_t> given;  // the highest row id each table gave
  st = bench::Prepare(db, "SELECT name, seq FROM sqlite_sequence");
  while (sqlite3_step(st) == SQLITE_ROW) given[bench::Text(st, 0)] = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  for (const auto& [table, cols] : columns) {
    std::string create = "CREATE TABLE " + Ident(table) + " (rowid BIGSERIAL PRIMARY KEY";
    std::string names = "rowid";
    for (const auto& [col, tag] : cols) {
      create += ", " + Ident(col) + " " + Declaration(tag);
      names += ", " + Ident(col);
    }
    pg.Exec(create + ")");
    copy(table, names, "SELECT " + names + " FROM " + Ident(table) + " ORDER BY rowid");
    const std::string highest = "GREATEST(COALESCE(MAX(rowid), 0), " + std::to_string(given[table]) + ")";
    pg.Exec("SELECT setval(pg_get_serial_sequence(" + Literal(pg.get(), Ident(table)) +
            ", 'rowid'), GREATEST(" + highest + ", 1), " + highest + " > 0) FROM " + Ident(table) +
            "; ANALYZE " + Ident(table));
    for (const auto& [name, sql] : indexes[table]) {
      pg.Exec(data::postgres::Translate(data::postgres::ServerIndexSql(sql)) +
              "; INSERT INTO plr_indexes(name, tbl, sql) VALUES (" + Literal(pg.get(), name) + ", " +
              Literal(pg.get(), table) + ", " + Literal(pg.get(), sql) + ")");
    }
  }
  pg.Exec("COMMIT");
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const double cpu1 = bench::CpuMs();
  const auto t1 = Clock::now();
  return {bench::Ms(t0, t1), cpu1 - cpu0};
}

// --- the comparison of rounds ---

struct Side {
  std::vector<double> wall, cpu;
};

void PrintComparison(const char* what, const Side& library, const Side& floor) {
  std::printf("%s\n", what);
  bench::PrintSummary(library.wall, floor.wall, library.cpu, floor.cpu);
  std::fflush(stdout);
}

void MeasurePosting(const std::string& connection, const std::filesystem::path& folder, int rounds) {
  const std::filesystem::path source = folder / "posting";
  const std::filesystem::path lib = folder / "posting-library", hand = folder / "posting-hand";
  const std::string libSchema = "plr_bench_post_library", handSchema = "plr_bench_post_hand";
  bench::OpenKeptCompany(source, "posting.ready", "1000x10",
                         [] { bench::GeneratePostingCompany(1000, 10, 1); });
  data::Company::Close();
  ServerFolder(lib, connection, libSchema);
  ServerFolder(hand, connection, handSchema);
  Pg pg(connection);
  Side library, byHand;
  for (int round = 0; round < rounds; ++round) {
    CopyToServer(pg, source, lib, libSchema);
    CopyToServer(pg, source, hand, handSchema);
    bench::Alternate(
        round,
        [&] {
          const bench::Times t = bench::PostOnce(lib, 10000);
          library.wall.push_back(t.wall);
          library.cpu.push_back(t.cpu);
        },
        [&] {
          const bench::Times t = PostByHand(connection, handSchema);
          byHand.wall.push_back(t.wall);
          byHand.cpu.push_back(t.cpu);
        });
    std::fprintf(stderr, "posting round %d: library %.1f ms (cpu %.1f), by hand %.1f ms (cpu %.1f)\n",
                 round + 1, library.wall.back(), library.cpu.back(), byHand.wall.back(), byHand.cpu.back());
    ExpectSameTables(pg, libSchema, handSchema, "posting");
  }
  PrintComparison("posting 10,000 lines on the server vs the same rows written by hand in pipeline mode",
                  library, byHand);
}

void MeasureCopy(const std::string& connection, const std::filesystem::path& folder, int rounds,
                 std::uint32_t items) {
  const std::string size = std::to_string(items) + "x1";
  const std::filesystem::path source = folder / ("copy-" + size);
  const std::filesystem::path lib = folder / "copy-library";
  const std::string libSchema = "plr_bench_copy_library", handSchema = "plr_bench_copy_hand";
  bench::OpenKeptCompany(source, "copy.ready", size, [&] { bench::GenerateValuationCompany(items, 1); });
  data::Company::Close();
  ServerFolder(lib, connection, libSchema);
  Pg pg(connection);
  Side library, byHand;
  std::int64_t rows = 0;
  for (int round = 0; round < rounds; ++round) {
    DropSchema(pg, libSchema);
    DropSchema(pg, handSchema);
    bench::Alternate(
        round,
        [&] {
          const auto t0 = Clock::now();
          const double cpu0 = bench::CpuMs();
          std::vector<data::CopiedFile> copied;
          std::string error;
          if (!data::CopyCompany(source, lib, {}, &copied, &error)) Die("copy: " + error);
          library.cpu.push_back(bench::CpuMs() - cpu0);
          library.wall.push_back(bench::MsSince(t0));
          rows = 0;
          for (const auto& f : copied) rows += f.rows;
        },
        [&] {
          const bench::Times t = CopyByHand(connection, source, handSchema);
          byHand.wall.push_back(t.wall);
          byHand.cpu.push_back(t.cpu);
        });
    std::fprintf(stderr, "copy round %d: library %.1f ms (cpu %.1f), by hand %.1f ms (cpu %.1f)\n", round + 1,
                 library.wall.back(), library.cpu.back(), byHand.wall.back(), byHand.cpu.back());
    if (round == 0) ExpectSameTables(pg, libSchema, handSchema, "copy");
  }
  const std::string what = "copy of " + std::to_string(rows) +
                           " rows onto the server vs the same tables filled "
                           "by hand with COPY";
  PrintComparison(what.c_str(), library, byHand);
}

// --- pages ---

// One page read of the comparison: the library's through a view, and the statement by hand.
struct PageCase {
  std::string name;
  std::function<void()> library;  // one page through the view
  std::function<void()> hand;     // the same page by hand
};

void MeasurePages(const std::string& connection, const std::filesystem::path& folder, int rounds,
                  std::uint32_t items) {
  const std::string size = std::to_string(items) + "x1";
  const std::filesystem::path source = folder / ("copy-" + size);
  const std::filesystem::path lib = folder / "copy-library";
  const std::string libSchema = "plr_bench_copy_library";
  bench::OpenKeptCompany(source, "copy.ready", size, [&] { bench::GenerateValuationCompany(items, 1); });
  data::Company::Close();
  ServerFolder(lib, connection, libSchema);
  Pg pg(connection);
  if (pg.Value("SELECT count(*) FROM pg_namespace WHERE nspname = " + Literal(pg.get(), libSchema)) == "0") {
    std::string error;
    if (!data::CopyCompany(source, lib, {}, nullptr, &error)) Die("copy: " + error);
  }
  bench::OpenCompany(lib);
  plrdata::INMASTERRecord item;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  std::vector<data::ViewRow> rows;
  data::View byKey(master);
  byKey.Order("KeyItemID");
  if (byKey.Locate({core::Value(bench::ItemId(items / 2))}, 30, rows) != data::Status::kOk || rows.empty())
    Die("locate");
  const data::Position middle = rows.front().position;
  data::View byDescription(master);
  byDescription.Order("+UPPER(INM:Description)").Filter("INM:Active = 1");
  if (byDescription.Locate({core::Value(std::string("GENERATED ITEM 5"))}, 30, rows) != data::Status::kOk ||
      rows.empty())
    Die("locate");
  const data::Position middleDescription = rows.front().position;
  // The hand side: the item's columns, a statement prepared once, every value of the page read.
  Pg hand(connection);
  hand.Exec("SET search_path TO " + Ident(libSchema));
  std::string columns = "rowid";
  for (const data::FieldDef& f : plrdata::INMASTERSchema().fields) columns += ", " + Ident(f.name);
  auto prepare = [&](const char* name, const std::string& sql) {
    PGresult* r = PQprepare(hand.get(), name, sql.c_str(), 0, nullptr);
    hand.Check(r, sql);
    PQclear(r);
  };
  prepare("by_key",
          "SELECT " + columns + " FROM \"INMASTER\" WHERE \"ItemID\" > $1 ORDER BY \"ItemID\" LIMIT 30");
  prepare("by_description",
          "SELECT " + columns +
              " FROM \"INMASTER\" WHERE \"Active\" = 1 AND (plr_nocase(\"Description\") COLLATE "
              "\"C\", rowid) > (plr_nocase($1) COLLATE \"C\", $2) ORDER BY plr_nocase(\"Description\") "
              "COLLATE \"C\", rowid LIMIT 30");
  std::size_t bytes = 0;
  auto page = [&](const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* r =
        PQexecPrepared(hand.get(), name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    hand.Check(r, name);
    if (PQntuples(r) != 30) Die("hand page");
    for (int row = 0; row < PQntuples(r); ++row) {
      for (int col = 0; col < PQnfields(r); ++col) {
        if (!PQgetisnull(r, row, col))
          bytes += static_cast<std::size_t>(PQgetlength(r, row, col)) +
                   static_cast<unsigned char>(*PQgetvalue(r, row, col));
      }
    }
    PQclear(r);
  };
  std::string afterId;
  {
    PGresult* r =
        hand.Query("SELECT \"ItemID\" FROM \"INMASTER\" WHERE \"ItemID\" >= $1 ORDER BY \"ItemID\" LIMIT 1",
                   {bench::ItemId(items / 2)});
    afterId = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  std::vector<std::string> afterDescription;
  {
    PGresult* r = hand.Query(
        "SELECT \"Description\", rowid FROM \"INMASTER\" WHERE \"Active\" = 1 AND "
        "plr_nocase(\"Description\") "
        "COLLATE \"C\" >= plr_nocase($1) COLLATE \"C\" ORDER BY plr_nocase(\"Description\") COLLATE \"C\", "
        "rowid "
        "LIMIT 1",
        {"GENERATED ITEM 5"});
    afterDescription = {PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1)};
    PQclear(r);
  }
  std::vector<PageCase> cases;
  cases.push_back({"page of 30, key order, after the middle",
                   [&] {
                     if (byKey.PageAfter(middle, 30, rows) != data::Status::kOk || rows.size() != 30)
                       Die("page");
                   },
                   [&] { page("by_key", {afterId}); }});
  cases.push_back({"page of 30, description order (the item list's header), after the middle",
                   [&] {
                     if (byDescription.PageAfter(middleDescription, 30, rows) != data::Status::kOk ||
                         rows.size() != 30)
                       Die("page");
                   },
                   [&] { page("by_description", afterDescription); }});
  const int pages = 400;
  for (PageCase& c : cases) {
    Side library, byHand;
    for (int round = 0; round < rounds; ++round) {
      auto run = [&](const std::function<void()>& read, Side& side) {
        if (!read) return;
        const auto t0 = Clock::now();
        const double cpu0 = bench::CpuMs();
        for (int i = 0; i < pages; ++i) read();
        side.cpu.push_back((bench::CpuMs() - cpu0) * 1000 / pages);
        side.wall.push_back(bench::MsSince(t0) * 1000 / pages);
      };
      bench::Alternate(
          round, [&] { run(c.library, library); }, [&] { run(c.hand, byHand); });
    }
    const std::string what = c.name + " (us a page)";
    PrintComparison(what.c_str(), library, byHand);
  }
  if (bytes == 0) Die("no page read by hand");
  data::Company::Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: server_bench <connection> [folder] [rounds] [measures] [items]\n");
    return 1;
  }
  const std::string connection = argv[1];
  const std::filesystem::path folder = bench::FolderArg(argc, argv, 2, "plr_server_bench");
  const int rounds = bench::IntArg(argc, argv, 3, 5);
  const std::string measures = argc > 4 ? argv[4] : "posting,copy,pages";
  plrdata::USERID = "ADM";
  plrdata::COMPANYID = "PAL";
  if (measures == "posting-once") {
    // One posting of the library alone on a fresh copy, for a profiler or a count of round trips
    // (what it sends to the server follows the line "posting" on the standard error).
    const std::filesystem::path lib = folder / "posting-library";
    ServerFolder(lib, connection, "plr_bench_post_library");
    Pg pg(connection);
    CopyToServer(pg, folder / "posting", lib, "plr_bench_post_library");
    std::fprintf(stderr, "posting\n");
    const bench::Times t = bench::PostOnce(lib, 10000);
    std::fprintf(stderr, "posted in %.1f ms (cpu %.1f)\n", t.wall, t.cpu);
    return 0;
  }
  if (measures.find("posting") != std::string::npos) MeasurePosting(connection, folder, rounds);
  const std::uint32_t items = bench::CountArg(argc, argv, 5, 370000);
  if (measures.find("copy") != std::string::npos) MeasureCopy(connection, folder, rounds, items);
  if (measures.find("pages") != std::string::npos) MeasurePages(connection, folder, rounds, items);
  return 0;
}
