// The engine's write-ahead log as it lies in company.db-wal, read by one reader: a 32-byte header
// (magic 0x377f0682 or 0x377f0683, the low bit choosing the byte order the checksum reads words in;
// format version; page size; checkpoint sequence; salt-1; salt-2; checksum-1 and -2 of the header's
// first 24 bytes), then frames, each a 24-byte header (page number; the database's size in pages for
// a commit frame, else 0; salt-1; salt-2; checksum-1; checksum-2, all big-endian) followed by the
// page. A frame is valid when its salts are the header's and its checksum is the running sum of the
// header's first 24 bytes and, frame after frame up to it, the first 8 bytes of each frame header and
// its page. The engine's recovery keeps the frames up to the last valid commit frame before the
// first frame that is not valid.
//
// The log is opened with a plain descriptor of its own, without blocking (a pipe planted under its
// name), never through a link: the engine keeps no locks on the log file, so opening and closing it
// here takes none from anyone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace plr::data::sqlite {

inline constexpr int kLogHeaderBytes = 32;
inline constexpr int kFrameHeaderBytes = 24;

// A big-endian 32-bit number (the log's and the database header's fields).
std::uint32_t Be32(const unsigned char* p);

// A frame's 24-byte header as it lies in the log.
struct FrameHeader {
  std::uint32_t page = 0;
  std::uint32_t commit = 0;  // the database's size in pages when the frame ends a transaction, else 0
  std::uint32_t salt1 = 0, salt2 = 0;
  std::uint32_t sum1 = 0, sum2 = 0;
  static FrameHeader Of(const unsigned char* header);
  // Salts left blank: a frame written after a page was written again over its frame in the same
  // transaction, until the commit sets its checksum (it belongs to the log's current generation).
  bool blankSalts() const { return salt1 == 0 && salt2 == 0; }
};

// Where frame `index` (1 for the first) of a log of pages of `pageSize` bytes begins, and the index of
// the frame whose header begins at `at` (0: `at` is no frame's beginning).
inline std::int64_t FrameAt(std::uint32_t index, std::int64_t pageSize) {
  return kLogHeaderBytes + static_cast<std::int64_t>(index - 1) * (kFrameHeaderBytes + pageSize);
}
inline std::uint32_t FrameIndexAt(std::int64_t at, std::int64_t pageSize) {
  const std::int64_t frameSize = kFrameHeaderBytes + pageSize;
  if (at < kLogHeaderBytes || (at - kLogHeaderBytes) % frameSize != 0) return 0;
  return static_cast<std::uint32_t>((at - kLogHeaderBytes) / frameSize + 1);
}

// The log's running checksum over `size` bytes (a multiple of 8) added to (s1, s2), its words read
// big- or little-endian as the log's magic number says.
void LogChecksum(const unsigned char* p, std::size_t size, bool bigEndian, std::uint32_t& s1,
                 std::uint32_t& s2);

// One frame of the log as the walk meets it.
struct LogFrame {
  std::uint32_t index = 0;  // 1 for the first frame
  std::uint32_t page = 0;
  std::uint32_t commit = 0;  // the database's size in pages when this frame ends a transaction
  bool current = false;      // its salts are the header's
  bool chained = false;      // valid, and every frame before it too: the engine's recovery reads it
  off_t pageAt = 0;          // where its page lies in the log
  const unsigned char* image = nullptr;  // its page
};

class LogReader {
 public:
  explicit LogReader(const std::filesystem::path& wal);
  ~LogReader();
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  bool there() const { return fd_ >= 0 || planted_; }
  bool planted() const { return planted_; }  // there, but not a regular file
  bool valid() const { return valid_; }      // a log's header whose checksum holds
  std::uint32_t pageSize() const { return pageSize_; }
  std::uint32_t salt1() const { return salt1_; }
  std::uint32_t salt2() const { return salt2_; }
  // Calls `each` with every whole frame in the log's order, until it answers false.
  void Walk(const std::function<bool(const LogFrame&)>& each) const;
  // Reads `size` bytes at `at`; false when the log holds fewer there.
  bool ReadAt(unsigned char* to, std::size_t size, off_t at) const;

 private:
  int fd_ = -1;
  bool planted_ = false;
  bool valid_ = false;
  bool bigEndian_ = false;
  std::uint32_t pageSize_ = 0, salt1_ = 0, salt2_ = 0;
  std::uint32_t s1_ = 0, s2_ = 0;  // the running checksum after the header
};

// The first frame of the log `wal` that fails its checksum while a committed transaction lies after
// it (frames of the log's current generation follow a commit frame that lies after the break): the
// saves of those transactions would be dropped by the engine's recovery. 0: none (no log, a sound
// one, or only its last transaction torn, which recovery drops as it should).
std::uint32_t BrokenLogFrame(const std::filesystem::path& wal);

// What the engine's recovery keeps of the log `wal`: the last frame of each page among its committed
// transactions, and the database's size in pages at the last commit (0: no commit in the log).
struct CommittedLog {
  bool read = true;  // false: the log is there but could not be read
  std::uint32_t pageSize = 0;
  std::uint32_t pages = 0;
  std::uint32_t transactions = 0;
  std::uint32_t frames = 0;                           // frames of the committed transactions
  std::vector<std::pair<std::uint32_t, off_t>> last;  // page, where its last committed image lies
};
CommittedLog ReadCommittedLog(const std::filesystem::path& wal);

}  // namespace plr::data::sqlite
