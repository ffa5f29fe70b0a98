// What the user is told of pages that failed: the table or index each belongs to, and whether
// another program changed it or it is damaged.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

namespace {

// What the user is told a b-tree of the schema is: "table ITEM", "index ITEM_KeyItemID of table ITEM".
std::string TreeName(const std::string& name, const std::string& type, const std::string& table) {
  if (name == "sqlite_schema" || name == "sqlite_master") return "the list of tables and indexes";
  if (type == "index") return "index " + name + " of table " + table;
  if (type == "table") return "table " + name;
  return name;
}

}  // namespace

std::map<std::uint32_t, std::string> PageOwners(sqlite3* db, const std::vector<std::uint32_t>& pages) {
  std::map<std::uint32_t, std::string> owners;
  if (pages.empty()) return owners;
  std::map<std::string, std::string> trees;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type, tbl_name FROM sqlite_master", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto text = [st](int column) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return std::string(t != nullptr ? t : "");
      };
      trees[text(0)] = TreeName(text(0), text(1), text(2));
    }
  }
  sqlite3_finalize(st);
  // The engine's statistics of every page of every b-tree (overflow pages under the tree whose row
  // they continue); a page they do not reach holds nothing of a table or index.
  if (sqlite3_prepare_v2(db, "SELECT pageno, name FROM dbstat", -1, &st, nullptr) == SQLITE_OK) {
    std::size_t found = 0;
    int rc = SQLITE_ROW;
    while (found < pages.size() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto number = static_cast<std::uint32_t>(sqlite3_column_int64(st, 0));
      if (std::find(pages.begin(), pages.end(), number) == pages.end() || owners.count(number) != 0) continue;
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const std::string n = name != nullptr ? name : "";
      const auto tree = trees.find(n);
      owners[number] = tree != trees.end() ? tree->second : TreeName(n, "", "");
      ++found;
    }
    // A b-tree broken beyond reading ends the statistics early: what was found stands.
    if (rc == SQLITE_DONE) {
      for (const std::uint32_t number : pages) owners.emplace(number, "not in use");
    }
  }
  sqlite3_finalize(st);
  return owners;
}

namespace {

// Whether another program folded a log into the file of `db` (a connection through the plain file
// layer): a page there fails its stamp but is one a workstation handed to the log, as a plain client's
// checkpoint copies it. A page failing beside such pages was changed by that program, not below it.
bool FoldedByAnotherProgram(sqlite3* db) {
  sqlite3_file* f = BelowTheChecks(db);
  const char* name = sqlite3_db_filename(db, "main");
  PageLayout layout;
  sqlite3_int64 size = 0;
  if (name == nullptr || !ReadHeader(f, layout) || !Checked(layout) ||
      f->pMethods->xFileSize(f, &size) != SQLITE_OK)
    return false;
  const auto lockPage = static_cast<std::uint32_t>(0x40000000 / layout.pageSize + 1);
  std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
  for (std::uint32_t number = 1; static_cast<sqlite3_int64>(number) * layout.pageSize <= size; ++number) {
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
    if (number == lockPage || f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK) continue;
    if (!PageSound(page.data(), page.size(), number) && PageAccepted(name, page.data(), page.size(), number))
      return true;
  }
  return false;
}

}  // namespace

std::string FailedCheckDescription(const std::filesystem::path& database, const std::string& what) {
  if (what.empty()) return {};
  if (what == "header") return "its header is damaged";
  if (what.rfind("log frame ", 0) == 0)
    return what + " of " + database.filename().string() +
           "-wal is not what a workstation wrote into it (it was changed in the log)";
  std::string named = what;
  bool foreign = false;
  if (what.rfind("page ", 0) == 0) {
    const auto number = static_cast<std::uint32_t>(std::strtoul(what.c_str() + 5, nullptr, 10));
    InstallPageChecks();
    // Read without the checks: the page that fails them is read as it is.
    if (sqlite3* plain = number != 0 ? OpenForReading(database, PlainVfs()) : nullptr; plain != nullptr) {
      sqlite3_exec(plain, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
      const auto owners = PageOwners(plain, {number});
      if (const auto it = owners.find(number); it != owners.end()) named += " (" + it->second + ")";
      FrameRecord& record = FrameRecord::For(database.string());
      foreign = record.SeenForeign(number) || record.FoldedElsewhere() || FoldedByAnotherProgram(plain);
      sqlite3_close_v2(plain);
    }
  }
  return named + (foreign ? " was changed by another program" : " does not match its checksum");
}

std::string ForeignDescription(const std::filesystem::path& database, const std::set<std::uint32_t>& pages) {
  std::map<std::uint32_t, std::string> owners;
  InstallPageChecks();
  // Read without the checks, the log applied: the pages are named as the engine reads them.
  if (sqlite3* plain = OpenForReading(database, PlainVfs()); plain != nullptr) {
    sqlite3_exec(plain, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    owners = PageOwners(plain, std::vector<std::uint32_t>(pages.begin(), pages.end()));
    sqlite3_close_v2(plain);
  }
  std::string named;
  for (const std::uint32_t page : pages) {
    named += (named.empty() ? "page " : ", page ") + std::to_string(page);
    if (const auto it = owners.find(page); it != owners.end()) named += " (" + it->second + ")";
  }
  return named + (pages.size() == 1 ? " was" : " were") + " changed by another program";
}

}  // namespace plr::data::sqlite
