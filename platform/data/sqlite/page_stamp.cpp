// Stamping: the checksums written into a file no connection has (a file just made), and a re-stamp
// an administrator confirmed (plr_company restamp): what it would change, and the writing.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

bool StampPageChecks(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  unsigned char header[100];
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  const PageLayout layout = ok ? LayoutOf(header) : PageLayout{};
  ok = ok && Checked(layout);
  const auto pageSize = static_cast<std::size_t>(ok ? layout.pageSize : 512);
  std::vector<unsigned char> page(pageSize);
  for (std::uint32_t number = 1; ok; ++number) {
    const off_t at = static_cast<off_t>(number - 1) * static_cast<off_t>(pageSize);
    const ssize_t n = ::pread(fd, page.data(), pageSize, at);
    if (n == 0) break;
    ok = n == static_cast<ssize_t>(pageSize);
    if (!ok) break;
    if (number == 1) {
      // The file is marked as a checked company (the application id, header bytes 68-71).
      const unsigned char mark[4] = {static_cast<unsigned char>(kCheckedCompanyId >> 24),
                                     static_cast<unsigned char>(kCheckedCompanyId >> 16),
                                     static_cast<unsigned char>(kCheckedCompanyId >> 8),
                                     static_cast<unsigned char>(kCheckedCompanyId)};
      std::memcpy(page.data() + 68, mark, sizeof mark);
      ok = ::pwrite(fd, mark, sizeof mark, 68) == static_cast<ssize_t>(sizeof mark);
    }
    const std::uint64_t sum = PageChecksum(page.data(), pageSize, number);
    std::memcpy(page.data() + pageSize - kChecksumBytes, &sum, kChecksumBytes);
    ok = ok && ::pwrite(fd, page.data() + pageSize - kChecksumBytes, kChecksumBytes,
                        at + static_cast<off_t>(pageSize - kChecksumBytes)) == kChecksumBytes;
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

int StampVouchedPages(const std::filesystem::path& database) {
  FrameRecord& record = FrameRecord::For(database.string());
  std::vector<std::uint32_t> pages = record.CommittedPages();
  if (pages.empty()) return 0;
  std::sort(pages.begin(), pages.end());
  InstallPageChecks();
  // Through the engine's plain file: its descriptor is the one the engine keeps for the file, so no
  // lock of another connection of the process is lost as it closes. No statement is run (the log is
  // neither read nor folded in).
  sqlite3* plain = nullptr;
  if (sqlite3_open_v2(database.c_str(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, PlainVfs()) !=
      SQLITE_OK) {
    sqlite3_close_v2(plain);
    return -1;
  }
  sqlite3_db_config(plain, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_file* f = BelowTheChecks(plain);
  PageLayout layout;
  sqlite3_int64 size = 0;
  int stamped = 0;
  if (f == nullptr || !ReadHeader(f, layout) || !Checked(layout) || !layout.marked ||
      f->pMethods->xFileSize(f, &size) != SQLITE_OK) {
    sqlite3_close_v2(plain);
    return f == nullptr ? -1 : 0;
  }
  std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
  for (const std::uint32_t number : pages) {
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
    if (number == 0 || at + layout.pageSize > size) continue;
    if (f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK) {
      stamped = -1;
      break;
    }
    if (PageSound(page.data(), page.size(), number)) continue;
    const std::uint64_t sum = PageChecksum(page.data(), page.size(), number);
    if (!record.Vouches(number, sum)) continue;
    // The pages that show another program's fold are about to carry their stamps: the record keeps
    // that it happened, synced before the first stamp is written.
    if (stamped == 0) {
      record.NoteFoldedElsewhere();
      if (record.Sync() != SQLITE_OK) {
        stamped = -1;
        break;
      }
    }
    if (f->pMethods->xWrite(f, &sum, kChecksumBytes, at + layout.pageSize - kChecksumBytes) != SQLITE_OK) {
      stamped = -1;
      break;
    }
    ++stamped;
  }
  if (stamped > 0 && f->pMethods->xSync(f, SQLITE_SYNC_FULL) != SQLITE_OK) stamped = -1;
  sqlite3_close_v2(plain);
  return stamped;
}

StampPlan PlanStamp(sqlite3* db, const std::filesystem::path& wal) {
  StampPlan plan;
  sqlite3_file* f = BelowTheChecks(db);
  const CommittedLog log = ReadCommittedLog(wal);
  sqlite3_int64 size = 0;
  if (f == nullptr || !log.read || f->pMethods->xFileSize(f, &size) != SQLITE_OK) return plan;
  // Each page as the engine reads it: its last committed frame in the log, or the file's.
  std::vector<unsigned char> page;
  const char* name = sqlite3_db_filename(db, "main");
  const JudgedLog judged = name != nullptr ? JudgeLog(name) : JudgedLog{};
  const int fd = log.last.empty() ? -1 : ::open(wal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool fromLog = false;
  auto image = [&](std::uint32_t number, int pageSize) {
    page.resize(static_cast<std::size_t>(pageSize));
    const auto frame = std::find_if(log.last.begin(), log.last.end(),
                                    [number](const auto& kept) { return kept.first == number; });
    fromLog = frame != log.last.end() && static_cast<int>(log.pageSize) == pageSize;
    if (fromLog) return fd >= 0 && ::pread(fd, page.data(), page.size(), frame->second) == pageSize;
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * pageSize;
    return at + pageSize <= size && f->pMethods->xRead(f, page.data(), pageSize, at) == SQLITE_OK;
  };
  unsigned char header[100];
  bool read = size >= 100 && f->pMethods->xRead(f, header, sizeof header, 0) == SQLITE_OK;
  PageLayout layout = read ? LayoutOf(header) : PageLayout{};
  // Page 1 as the log has it, when it does.
  if (read && layout.pageSize >= 512 && image(1, layout.pageSize)) layout = LayoutOf(page.data());
  if (read && Checked(layout)) {
    plan.read = true;
    plan.checked = true;
    plan.unmarked = !layout.marked;
    const auto pages = log.pages != 0 ? log.pages : static_cast<std::uint32_t>(size / layout.pageSize);
    const auto lockPage = static_cast<std::uint32_t>(0x40000000 / layout.pageSize + 1);
    for (std::uint32_t number = 1; number <= pages && plan.read; ++number) {
      if (number == lockPage) continue;
      if (!image(number, layout.pageSize)) {
        plan.read = false;
        continue;
      }
      // A page the log holds is accepted when the record's entry of its frame holds it, one of the
      // file when its stamp holds or a workstation handed its content to the log; either is stamped
      // as the log is folded in.
      bool accepted = false;
      if (fromLog) {
        const auto seen = judged.last.find(number);
        accepted = seen != judged.last.end() && seen->second == FrameRecord::Seen::kMatches;
      } else {
        accepted = PageSound(page.data(), page.size(), number);
        if (!accepted && PageAccepted(name, page.data(), page.size(), number)) {
          accepted = true;
          plan.vouched.push_back(number);
        }
      }
      if (fromLog && accepted) plan.vouched.push_back(number);
      if (!accepted) plan.failing.push_back(number);
    }
  } else if (read) {
    plan.read = true;
  }
  if (fd >= 0) ::close(fd);
  return plan;
}

bool StampPlanned(sqlite3* db, const StampPlan& plan) {
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  if (!ReadHeader(f, layout) || !Checked(layout)) return false;
  std::vector<std::uint32_t> pages = plan.failing;
  pages.insert(pages.end(), plan.vouched.begin(), plan.vouched.end());
  if (plan.unmarked && std::find(pages.begin(), pages.end(), 1u) == pages.end()) pages.push_back(1);
  std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
  for (const std::uint32_t number : pages) {
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
    if (f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK) return false;
    if (number == 1) {
      // The file is marked as a checked company (the application id, header bytes 68-71).
      for (std::size_t i = 0; i < 4; ++i)
        page[68 + i] = static_cast<unsigned char>(kCheckedCompanyId >> (24 - 8 * i));
    }
    const std::uint64_t sum = PageChecksum(page.data(), page.size(), number);
    std::memcpy(page.data() + page.size() - kChecksumBytes, &sum, kChecksumBytes);
    if (f->pMethods->xWrite(f, page.data(), layout.pageSize, at) != SQLITE_OK) return false;
  }
  if (f->pMethods->xSync(f, SQLITE_SYNC_FULL) != SQLITE_OK) return false;
  std::mutex mu;
  const bool stop = false;
  std::string what;
  return SweepFile(db, stop, mu, what) == RawResult::kSound;
}

}  // namespace plr::data::sqlite
