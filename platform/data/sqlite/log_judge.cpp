// The log left beside the company judged by the layer's record (frame_record.h) at an open while
// alone: what its committed transactions hold, and whether it belongs to the file beside it.
#include <sqlite3.h>

#include <algorithm>
#include <map>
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

void EnterTornTail(const std::filesystem::path& database) {
  const std::string name = database.string();
  FrameRecord& record = FrameRecord::For(name);
  std::string torn = record.TornTail();
  // A commit's write begins with the images company.db held of the pages it is the generation's first
  // frame of; only its frames' entries after them are matched against the log.
  std::size_t bases = 0;
  while (bases < torn.size() && FrameRecord::BaseImageEntryAt(torn, bases)) bases += FrameRecord::kEntryBytes;
  if (bases >= torn.size()) return;
  torn.erase(0, bases);
  const LogReader log(name + "-wal");
  if (!log.valid()) return;
  // The frames at the log's end that have no entry: the last a workstation wrote, whose entries the
  // crash tore, when there are no more of them than the torn bytes could have held.
  struct Unentered {
    std::uint32_t index, page;
    std::uint64_t sum;
    bool commit;
  };
  std::vector<Unentered> trailing;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained || !f.current) return false;
    const std::uint64_t sum = PageChecksum(f.image, log.pageSize(), f.page);
    if (record.Frame(log.salt1(), log.salt2(), f.index, f.page, sum) == FrameRecord::Seen::kNone)
      trailing.push_back({f.index, f.page, sum, f.commit != 0});
    else
      trailing.clear();
    return true;
  });
  const std::size_t could = (torn.size() + FrameRecord::kEntryBytes - 1) / FrameRecord::kEntryBytes;
  // Only a committed transaction's frames are evidence: the torn write ends with its commit frame.
  if (trailing.empty() || trailing.size() > could || !trailing.back().commit) return;
  // The torn bytes are those entries' own as far as they reach (a byte the crash left blank aside):
  // a torn note of a sync, or another program's frame after a torn entry, is no such frame.
  std::string expected;
  for (const Unentered& u : trailing)
    expected += FrameRecord::FrameEntry(log.salt1(), log.salt2(), u.index, u.page, u.sum, u.commit);
  for (std::size_t i = 0; i < torn.size() && i < expected.size(); ++i)
    if (torn[i] != '\0' && torn[i] != expected[i]) return;
  for (const Unentered& u : trailing) {
    if (!u.commit) {
      record.EnterFrame(log.salt1(), log.salt2(), u.index, u.page, u.sum);
    } else if (record.Commit(log.salt1(), log.salt2(), u.index, u.page, u.sum) != SQLITE_OK) {
      return;
    }
  }
  record.Sync();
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

}  // namespace plr::data::sqlite
