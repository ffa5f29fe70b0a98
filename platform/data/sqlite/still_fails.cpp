// Whether what a finding of damage names still fails, looked at again as the engine reads it.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

bool StillFails(const std::filesystem::path& database, const std::string& what) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at <= what.size();) {
    const std::size_t end = std::min(what.find("; ", at), what.size());
    items.push_back(what.substr(at, end - at));
    at = end + 2;
  }
  bool inTheFile = false;
  for (const std::string& item : items) {
    if (item.rfind("log frame ", 0) == 0) {
      if (BrokenLogFrame(database.string() + "-wal") != 0) return true;
      const JudgedLog log = JudgeLog(database);
      if (log.changedFrame != 0 || log.droppedFrame != 0) return true;
    } else {
      inTheFile = true;
    }
  }
  if (!inTheFile) return false;
  // A page is looked at as the engine reads it: its last committed image in the log, when the log
  // holds one, must be the one a workstation handed to it.
  const JudgedLog log = JudgeLog(database);
  for (const std::string& item : items) {
    if (item.rfind("page ", 0) != 0) continue;
    const auto it = log.last.find(static_cast<std::uint32_t>(std::strtoul(item.c_str() + 5, nullptr, 10)));
    if (it != log.last.end() && it->second != FrameRecord::Seen::kMatches) return true;
  }
  std::error_code ec;
  if (!std::filesystem::exists(database, ec)) return false;
  sqlite3* db = OpenForReading(database);
  if (db == nullptr) return true;  // what cannot be looked at again still stands
  // Under a read transaction: no checkpoint writes a page this connection reads from the file.
  const int rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  bool fails = rc != SQLITE_OK;
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  const bool read = ReadHeader(f, layout);
  sqlite3_int64 size = 0;
  if (f == nullptr || f->pMethods->xFileSize(f, &size) != SQLITE_OK) fails = true;
  std::vector<unsigned char> page(static_cast<std::size_t>(std::max(layout.pageSize, 512)));
  for (const std::string& item : items) {
    if (fails) break;
    if (item == "header") {
      fails = !read || HeaderDamaged(layout) || (!Checked(layout) && AnyPageSound(f, layout));
    } else if (item == "size") {
      fails = !read || (Checked(layout) && !SizeFits(f, layout));
    } else if (item.rfind("page ", 0) == 0) {
      const auto number = std::strtoul(item.c_str() + 5, nullptr, 10);
      if (!read || number == 0) {
        fails = true;
      } else if (Checked(layout)) {
        const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
        fails = at + layout.pageSize > size ||
                f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK ||
                !PageAccepted(database.c_str(), page.data(), page.size(), static_cast<std::uint32_t>(number));
      }
    } else if (item.rfind("log frame ", 0) != 0) {
      fails = true;  // nothing named that can be looked at again
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return fails;
}

}  // namespace plr::data::sqlite
