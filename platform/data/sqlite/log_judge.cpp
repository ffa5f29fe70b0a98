// The company's log and file judged by the layer's record (frame_record.h): what the log's committed
// transactions hold, whether the log belongs to the file beside it, and whether what a finding names
// still fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

JudgedLog JudgeLog(const std::filesystem::path& database) {
  JudgedLog judged;
  const std::string name = database.string();
  const LogReader log(name + "-wal");
  judged.read = !log.planted();
  if (!log.valid()) return judged;
  FrameRecord& record = FrameRecord::For(name);
  struct Pending {
    std::uint32_t page;
    FrameRecord::Seen seen;
    std::uint32_t index;
  };
  std::vector<Pending> pending;
  std::uint32_t broken = 0;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained) {
      // Where the engine's recovery ends the log. A commit frame past it that matches its entry is no
      // evidence of a dropped save by itself: a power loss may keep the commit frame of a transaction
      // whose sync never completed and lose a frame before it (below).
      broken = f.index;
      return false;
    }
    const std::uint64_t sum = PageChecksum(f.image, log.pageSize(), f.page);
    pending.push_back({f.page, record.Frame(log.salt1(), log.salt2(), f.index, f.page, sum), f.index});
    if (pending.back().seen == FrameRecord::Seen::kNone) judged.sums[f.index] = sum;
    if (f.commit == 0) return true;
    for (const Pending& p : pending) {
      judged.last[p.page] = p.seen;
      if (p.seen == FrameRecord::Seen::kDiffers && judged.changedFrame == 0) judged.changedFrame = p.index;
      if (p.seen == FrameRecord::Seen::kNone) judged.foreign.emplace_back(p.page, judged.sums[p.index]);
    }
    pending.clear();
    return true;
  });
  // A frame failing at or before the last commit frame a workstation's process saw the log synced
  // through: that commit was in the log for good, and the recovery would drop it (its own commit
  // frame changed included). Only a commit the record notes synced is one.
  if (broken != 0 && broken <= record.SyncedThrough(log.salt1(), log.salt2())) judged.droppedFrame = broken;
  return judged;
}

namespace {

// The last frame the engine took as committed in the log `log` of `db`'s main database, read from
// the engine's index of the log through the engine's own mapping of its shared memory (a descriptor of
// our own, closed again, would drop every lock the process holds on that file, the engine's included):
// its header holds it, in two copies that agree once it is written whole, with the salts of the log it
// indexes. Nothing is written there. Only a connection in log mode with a log beside it maps the index:
// mapping it otherwise would make the shared memory's file. Nothing: no index that can be read.
std::optional<std::uint32_t> TakenThrough(sqlite3* db, const LogReader& log) {
  if (!log.valid()) return std::nullopt;
  {
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
      wal = text != nullptr && std::strcmp(text, "wal") == 0;
    }
    sqlite3_finalize(mode);
    if (!wal) return std::nullopt;
  }
  sqlite3_file* engine = BelowTheChecks(db);
  if (engine == nullptr || engine->pMethods == nullptr || engine->pMethods->iVersion < 2 ||
      engine->pMethods->xShmMap == nullptr)
    return std::nullopt;
  void volatile* region = nullptr;
  if (engine->pMethods->xShmMap(engine, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr)
    return std::nullopt;
  unsigned char header[96];
  std::memcpy(header, const_cast<const void*>(region), sizeof header);
  if (std::memcmp(header, header + 48, 48) != 0 || header[12] == 0) return std::nullopt;
  std::uint32_t taken = 0;
  std::memcpy(&taken, header + 16, sizeof taken);
  if (Be32(header + 32) != log.salt1() || Be32(header + 36) != log.salt2()) return std::nullopt;
  return taken;
}

const char* MainFile(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  return file != nullptr && file[0] != '\0' ? file : nullptr;
}

}  // namespace

std::uint32_t CheckLogAtLastClose(sqlite3* db, std::uint32_t& page) {
  const char* file = MainFile(db);
  if (file == nullptr) return 0;
  const std::string name = file;
  const LogReader log(name + "-wal");
  // An index that cannot be read says nothing: no frame is judged and no commit taken back on its word.
  const std::optional<std::uint32_t> taken = TakenThrough(db, log);
  if (!taken) return 0;
  FrameRecord& record = FrameRecord::For(name);
  std::uint32_t changed = 0;
  log.Walk([&](const LogFrame& f) {
    if (f.index > *taken) return false;
    if (!f.current) return true;
    const std::uint64_t sum = PageChecksum(f.image, log.pageSize(), f.page);
    switch (record.Frame(log.salt1(), log.salt2(), f.index, f.page, sum)) {
      case FrameRecord::Seen::kDiffers:
        changed = f.index;
        page = f.page;
        return false;
      case FrameRecord::Seen::kNone:
        // Another program's frame: noted before the log goes, so that its page, once in the file, is
        // told as that program's change whichever process copied it there.
        record.NoteForeign(f.page, sum);
        return true;
      case FrameRecord::Seen::kMatches:
        return true;
    }
    return true;
  });
  // The last commit the record holds past what the engine took never reached the log (its process
  // was killed between its entries and its frames): taken back, so the file's earlier images stand.
  record.ConfirmLastCommit(
      log.salt1(), log.salt2(),
      [&taken](std::uint32_t index, std::uint32_t, std::uint64_t) { return index <= *taken; });
  return changed;
}

bool LogBelongs(const std::filesystem::path& database) {
  const std::string name = database.string();
  const LogReader log(name + "-wal");
  if (!log.valid()) return true;
  // The sums of each page's committed images in the log.
  std::map<std::uint32_t, std::vector<std::uint64_t>> images;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pending;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained) return false;
    pending.emplace_back(f.page, PageChecksum(f.image, log.pageSize(), f.page));
    if (f.commit != 0) {
      for (const auto& [page, sum] : pending) images[page].push_back(sum);
      pending.clear();
    }
    return true;
  });
  if (images.empty()) return true;
  InstallPageChecks();
  sqlite3* plain = OpenForReading(database, PlainVfs());
  if (plain == nullptr) return true;
  sqlite3_file* f = BelowTheChecks(plain);
  PageLayout layout;
  sqlite3_int64 size = 0;
  bool belongs = true;
  if (ReadHeader(f, layout) && Checked(layout) &&
      static_cast<std::uint32_t>(layout.pageSize) == log.pageSize() &&
      f->pMethods->xFileSize(f, &size) == SQLITE_OK) {
    FrameRecord& record = FrameRecord::For(name);
    std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
    for (const auto& [number, sums] : images) {
      // What the file may hold of the page beside this log: what it held as the generation's first
      // frame of the page went in (entered by the workstation that wrote it), the image the generation
      // before left, or one of the log's own (a checkpoint copied it).
      std::vector<std::uint64_t> known = record.BaseImages(number, log.salt1(), log.salt2());
      if (std::uint64_t earlier = 0; record.EarlierImage(number, log.salt1(), log.salt2(), earlier))
        known.push_back(earlier);
      const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
      // A page the file does not hold yet, one the record knows nothing of (only other programs wrote
      // it), and one whose stamp fails (another program's, which the checks report) say nothing here.
      if (at + layout.pageSize > size || known.empty() ||
          f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK ||
          !PageSound(page.data(), page.size(), number))
        continue;
      const std::uint64_t sum = PageChecksum(page.data(), page.size(), number);
      if (std::find(known.begin(), known.end(), sum) == known.end() &&
          std::find(sums.begin(), sums.end(), sum) == sums.end()) {
        belongs = false;
        break;
      }
    }
  }
  sqlite3_close_v2(plain);
  return belongs;
}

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

void DropServedRecord(const std::filesystem::path& database) {
  const std::string name = database.string();
  FrameRecord& record = FrameRecord::For(name);
  std::error_code ec;
  if (record.Size() <= FrameRecord::KeptBytes() || std::filesystem::exists(name + "-wal", ec)) return;
  InstallPageChecks();
  sqlite3* plain = OpenForReading(database, PlainVfs());
  if (plain == nullptr) return;
  sqlite3_file* f = BelowTheChecks(plain);
  PageLayout layout;
  sqlite3_int64 size = 0;
  bool stamped = ReadHeader(f, layout) && Checked(layout) && f->pMethods->xFileSize(f, &size) == SQLITE_OK;
  if (stamped) {
    // Every page the record speaks for carries its own stamp: none is accepted or worded on the
    // record's word alone any more. Only those pages are read (a page the record holds no image of
    // fails or holds the same with or without it), unless another program's fold is noted, which
    // words any failing page: then the whole file.
    bool every = false;
    std::vector<std::uint32_t> pages = record.PagesItSpeaksFor(every);
    const auto count = static_cast<std::uint32_t>(size / layout.pageSize);
    if (every) {
      pages.resize(count);
      for (std::uint32_t number = 1; number <= count; ++number) pages[number - 1] = number;
    }
    const auto lockPage = static_cast<std::uint32_t>(0x40000000 / layout.pageSize + 1);
    std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
    for (const std::uint32_t number : pages) {
      if (!stamped || number > count) break;
      if (number == lockPage || number == 0) continue;
      const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
      stamped = f->pMethods->xRead(f, page.data(), layout.pageSize, at) == SQLITE_OK &&
                PageSound(page.data(), page.size(), number);
    }
  }
  sqlite3_close_v2(plain);
  if (stamped && !std::filesystem::exists(name + "-wal", ec)) {
    record.Drop();
    record.Sync();
  }
}

}  // namespace plr::data::sqlite
