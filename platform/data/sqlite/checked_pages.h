// What the files of the page checks share (page_checks.cpp, page_sweep.cpp, page_stamp.cpp,
// log_judge.cpp, last_close.cpp, still_fails.cpp, page_messages.cpp): a database header's page layout, a
// page's checksum test, and reads of a database file below the checks through the engine's own file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

// What a database header says about its pages: their size, the bytes each reserves at its end,
// whether it carries the mark of a checked company, and the page count when the header vouches for
// it (bytes 92-95 equal the change counter at 24-27).
struct PageLayout {
  int pageSize = 0;
  int reserved = 0;
  bool marked = false;
  std::uint32_t pages = 0;    // 0: not known
  std::uint32_t company = 0;  // the company's identity (the header's user version, bytes 60-63); 0: none
};

inline PageLayout LayoutOf(const unsigned char* header) {
  PageLayout l;
  const int size = (header[16] << 8) | header[17];
  l.pageSize = size == 1 ? 65536 : size;
  l.reserved = header[20];
  l.marked = Be32(header + 68) == kCheckedCompanyId;
  if (Be32(header + 92) == Be32(header + 24)) l.pages = Be32(header + 28);
  l.company = Be32(header + 60);
  return l;
}

inline bool Checked(const PageLayout& l) {
  return l.reserved == kChecksumBytes && l.pageSize >= 512;
}
// A header that carries the mark of a checked company but no room for the checksum is damaged: the
// file is never read (or rewritten) as an unchecked one.
inline bool HeaderDamaged(const PageLayout& l) {
  return l.marked && !Checked(l);
}

inline bool PageSound(const unsigned char* page, std::size_t size, std::uint32_t pageNumber) {
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  return std::memcmp(&sum, page + size - kChecksumBytes, kChecksumBytes) == 0;
}

// Whether a page of the database file `database` is accepted: its stamp holds, or (a plain client's
// checkpoint copied it in as the engine had it) the record shows a workstation handed exactly its
// content to the log.
inline bool PageAccepted(const char* database, const unsigned char* page, std::size_t size,
                         std::uint32_t pageNumber) {
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  if (std::memcmp(&sum, page + size - kChecksumBytes, kChecksumBytes) == 0) return true;
  return database != nullptr && database[0] != '\0' && FrameRecord::For(database).Vouches(pageNumber, sum);
}

// The engine's file of the main database of `db`, below the checks: its reads are the file's bytes
// as they are, through the descriptor the engine keeps.
sqlite3_file* BelowTheChecks(sqlite3* db);
// What the last read through the checks of `db`'s main database refused ("page N", "log frame N",
// "header"; empty: none since ForgetFailedRead).
std::string FailedReadOf(sqlite3* db);
void ForgetFailedRead(sqlite3* db);

bool ReadHeader(sqlite3_file* f, PageLayout& layout);
// Whether the file's size fits its pages: a whole number of them, and no fewer than its header counts.
bool SizeFits(sqlite3_file* f, const PageLayout& layout);
// Whether any page of the file `f` (pages of `layout`'s size) carries a valid checksum in its last
// kChecksumBytes, whatever its header says of them.
bool AnyPageSound(sqlite3_file* f, const PageLayout& layout);
// A read connection of its own to the database file `path` (through the checks, or the file layer
// `vfs`); null when the file cannot be opened. The engine keeps the descriptor of a file open while
// another connection of the process holds a lock on it, so closing this one takes no lock from anyone;
// it never folds the log in as it closes.
sqlite3* OpenForReading(const std::filesystem::path& path, const char* vfs = nullptr);

// Reads every page of the file below the checks through the engine's file of `db` and verifies its
// checksum, and the file's size against its pages (page_sweep.cpp).
enum class RawResult { kSound, kSuspect, kStopped };
RawResult SweepFile(sqlite3* db, const bool& stop, std::mutex& mu, std::string& what);

}  // namespace plr::data::sqlite
