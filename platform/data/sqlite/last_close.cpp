// What the last workstation to close checks before the log goes (every frame the engine took as
// committed against the record), and the record emptied once it has served.
#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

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
