#include "platform/data/sqlite/wal_frames.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

namespace {

std::uint32_t Be32(const unsigned char* p) {
  return core::Be32(reinterpret_cast<const char*>(p));
}
void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

int Read(sqlite3_file* f, unsigned char* to, int amount, sqlite3_int64 offset) {
  const int rc = f->pMethods->xRead(f, to, amount, offset);
  // A short read leaves the rest blank: here, bytes the engine had written are missing.
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_READ : rc;
}
int Write(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
  return f->pMethods->xWrite(f, from, amount, offset);
}

void Stamp(unsigned char* page, int pageSize, std::uint32_t pageNumber) {
  const auto size = static_cast<std::size_t>(pageSize);
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  std::memcpy(page + size - kChecksumBytes, &sum, kChecksumBytes);
}

// The log's header as the file has it, when it is one of a log of pages of `pageSize` bytes.
struct LogHeader {
  unsigned char bytes[kLogHeaderBytes];
  bool bigEndian() const { return (Be32(bytes) & 1u) != 0; }
};
int ReadHeader(sqlite3_file* log, int pageSize, LogHeader& header, bool& fits) {
  const int rc = Read(log, header.bytes, kLogHeaderBytes, 0);
  fits = rc == SQLITE_OK && (Be32(header.bytes) & ~1u) == 0x377F0682u &&
         Be32(header.bytes + 8) == static_cast<std::uint32_t>(pageSize);
  return rc;
}

// Writes the checksum of the frame at `frameAt` (its header `frame`, its page as written) chained from
// the previous frame's checksum in the file, or the log header's for the first frame. A frame whose
// salts are not the header's (the engine leaves them blank in frames it writes after rewriting a
// page already in the log, and sets them with the checksums at the commit) is left to the engine.
int Chain(sqlite3_file* log, const LogHeader& header, sqlite3_int64 frameAt, const unsigned char* frame,
          const unsigned char* page, int pageSize) {
  if (std::memcmp(frame + 8, header.bytes + 16, 8) != 0) return SQLITE_OK;
  unsigned char previous[8];
  if (frameAt == kLogHeaderBytes) {
    std::memcpy(previous, header.bytes + 24, sizeof previous);
  } else {
    const int rc = Read(log, previous, sizeof previous, frameAt - kFrameHeaderBytes - pageSize + 16);
    if (rc != SQLITE_OK) return rc;
  }
  std::uint32_t s1 = Be32(previous), s2 = Be32(previous + 4);
  LogChecksum(frame, 8, header.bigEndian(), s1, s2);
  LogChecksum(page, static_cast<std::size_t>(pageSize), header.bigEndian(), s1, s2);
  unsigned char sum[8];
  PutBe32(sum, s1);
  PutBe32(sum + 4, s2);
  return Write(log, sum, sizeof sum, frameAt + 16);
}

}  // namespace

void LogChecksum(const unsigned char* p, std::size_t size, bool bigEndian, std::uint32_t& s1, std::uint32_t& s2) {
  auto word = [bigEndian](const unsigned char* q) {
    return bigEndian ? Be32(q)
                     : (std::uint32_t{q[3]} << 24) | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) |
                           q[0];
  };
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    s1 += word(p + i) + s2;
    s2 += word(p + i + 4) + s1;
  }
}

int WriteToLog(sqlite3_file* log, const void* buffer, int amount, sqlite3_int64 offset, int pageSize,
               unsigned char* scratch) {
  const sqlite3_int64 frameSize = kFrameHeaderBytes + pageSize;
  if (offset < kLogHeaderBytes) return Write(log, buffer, amount, offset);
  const sqlite3_int64 frameAt = kLogHeaderBytes + (offset - kLogHeaderBytes) / frameSize * frameSize;
  const bool wholePage = offset == frameAt + kFrameHeaderBytes && amount == pageSize;
  const sqlite3_int64 end = offset + amount;
  // The frame whose page this write ends, when it does.
  const sqlite3_int64 endedAt = (end - kLogHeaderBytes) % frameSize == 0 ? end - frameSize : -1;
  if (!wholePage && endedAt < kLogHeaderBytes) return Write(log, buffer, amount, offset);

  LogHeader header;
  bool fits = false;
  int rc = ReadHeader(log, pageSize, header, fits);
  if (rc != SQLITE_OK) return rc;
  if (!fits) return Write(log, buffer, amount, offset);
  unsigned char frame[kFrameHeaderBytes];
  if (wholePage) {
    // The engine wrote the frame's header just before its page.
    rc = Read(log, frame, kFrameHeaderBytes, frameAt);
    if (rc != SQLITE_OK) return rc;
    std::memcpy(scratch, buffer, static_cast<std::size_t>(pageSize));
    Stamp(scratch, pageSize, Be32(frame));
    rc = Write(log, scratch, pageSize, offset);
    if (rc != SQLITE_OK) return rc;
    return Chain(log, header, frameAt, frame, scratch, pageSize);
  }
  // The last piece of a page written in pieces: the frame as the file now has it is stamped.
  rc = Write(log, buffer, amount, offset);
  if (rc == SQLITE_OK) rc = Read(log, frame, kFrameHeaderBytes, endedAt);
  if (rc == SQLITE_OK) rc = Read(log, scratch, pageSize, endedAt + kFrameHeaderBytes);
  if (rc != SQLITE_OK) return rc;
  Stamp(scratch, pageSize, Be32(frame));
  rc = Write(log, scratch + pageSize - kChecksumBytes, kChecksumBytes, end - kChecksumBytes);
  if (rc != SQLITE_OK) return rc;
  return Chain(log, header, endedAt, frame, scratch, pageSize);
}

}  // namespace plr::data::sqlite
