#include "platform/data/sqlite/wal_frames.h"

#include <bit>
#include <cstring>
#include <vector>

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

bool BlankSalts(const unsigned char* frame) {
  static const unsigned char kBlank[8] = {};
  return std::memcmp(frame + 8, kBlank, sizeof kBlank) == 0;
}

// Whether the frame (its header `frame`) is one of the log's current generation, whose checksum is
// chained: its salts are the log header's. The header kept in `state` serves while its salts are the
// frame's (each generation of the log has salts of its own); otherwise it is read again. A frame with
// blank salts (the engine leaves them so in frames it writes after it rewrote a page already in the
// log, and sets them with the checksums at the commit) is left to the engine.
int CurrentFrame(sqlite3_file* log, LogWriteState& state, const unsigned char* frame, bool& current) {
  current = false;
  if (BlankSalts(frame)) return SQLITE_OK;
  if (!state.headerKnown || std::memcmp(frame + 8, state.header + 16, 8) != 0) {
    state.headerKnown = false;
    const int rc = Read(log, state.header, kLogHeaderBytes, 0);
    if (rc != SQLITE_OK) return rc;
    state.headerKnown = true;
  }
  current = std::memcmp(frame + 8, state.header + 16, 8) == 0;
  return SQLITE_OK;
}

// The checksum of the frame at `frameAt` (its header `frame`, its page `page`), chained from the
// previous frame's checksum as the file has it, or the log header's for the first frame; into `sum`.
int FrameChecksum(sqlite3_file* log, const LogWriteState& state, sqlite3_int64 frameAt,
                  const unsigned char* frame, const unsigned char* page, int pageSize, unsigned char* sum) {
  unsigned char previous[8];
  if (frameAt == kLogHeaderBytes) {
    std::memcpy(previous, state.header + 24, sizeof previous);
  } else {
    const int rc = Read(log, previous, sizeof previous, frameAt - kFrameHeaderBytes - pageSize + 16);
    if (rc != SQLITE_OK) return rc;
  }
  const bool bigEndian = (Be32(state.header) & 1u) != 0;
  std::uint32_t s1 = Be32(previous), s2 = Be32(previous + 4);
  LogChecksum(frame, 8, bigEndian, s1, s2);
  LogChecksum(page, static_cast<std::size_t>(pageSize), bigEndian, s1, s2);
  PutBe32(sum, s1);
  PutBe32(sum + 4, s2);
  return SQLITE_OK;
}

// Stamps and chains again the frames of the log's current generation before the frame at `frameAt`
// whose pages do not carry their checksums (another program appended them), from the last frame
// before them whose page does.
int ChainForeignFrames(sqlite3_file* log, const LogWriteState& state, sqlite3_int64 frameAt, int pageSize) {
  const sqlite3_int64 frameSize = kFrameHeaderBytes + pageSize;
  std::vector<unsigned char> frame(static_cast<std::size_t>(frameSize));
  unsigned char* page = frame.data() + kFrameHeaderBytes;
  auto stamped = [&] {
    const std::uint64_t sum = PageChecksum(page, static_cast<std::size_t>(pageSize), Be32(frame.data()));
    return std::memcmp(&sum, page + pageSize - kChecksumBytes, kChecksumBytes) == 0;
  };
  sqlite3_int64 first = frameAt;
  while (first > kLogHeaderBytes) {
    const int rc = Read(log, frame.data(), static_cast<int>(frameSize), first - frameSize);
    if (rc != SQLITE_OK) return rc;
    if (std::memcmp(frame.data() + 8, state.header + 16, 8) != 0 || stamped()) break;
    first -= frameSize;
  }
  for (sqlite3_int64 at = first; at < frameAt; at += frameSize) {
    int rc = Read(log, frame.data(), static_cast<int>(frameSize), at);
    if (rc != SQLITE_OK) return rc;
    Stamp(page, pageSize, Be32(frame.data()));
    unsigned char sum[8];
    rc = FrameChecksum(log, state, at, frame.data(), page, pageSize, sum);
    if (rc == SQLITE_OK)
      rc = Write(log, page + pageSize - kChecksumBytes, kChecksumBytes, at + frameSize - kChecksumBytes);
    if (rc == SQLITE_OK) rc = Write(log, sum, sizeof sum, at + 16);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

bool LogHeaderFits(const unsigned char* header, int pageSize) {
  return (Be32(header) & ~1u) == 0x377F0682u && Be32(header + 8) == static_cast<std::uint32_t>(pageSize);
}

// The log's checksum, a step of its words x and y (8 bytes) at a time, is affine in wrapping
// arithmetic: (a, b) -> (a + b + x, a + 2b + x + y) = M (a, b) + (x, x + y), M = [[1, 1], [1, 2]].
// So a run of k steps from (a, b) ends at M^k (a, b) plus what the same run gives from (0, 0): the
// steps are summed in four runs side by side (independent sums the processor overlaps: a page in a
// third of the time of one run), joined in order at the end. The result is the step-by-step sum's,
// bit for bit.
struct Matrix {
  std::uint32_t m00, m01, m10, m11;
  Matrix operator*(const Matrix& o) const {
    return {m00 * o.m00 + m01 * o.m10, m00 * o.m01 + m01 * o.m11, m10 * o.m00 + m11 * o.m10,
            m10 * o.m01 + m11 * o.m11};
  }
};
Matrix Power(std::size_t k) {
  Matrix result{1, 0, 0, 1}, m{1, 1, 1, 2};
  for (; k != 0; k >>= 1, m = m * m) {
    if ((k & 1) != 0) result = result * m;
  }
  return result;
}

struct Sums {
  std::uint32_t a = 0, b = 0;
};
// The word at q in the log's byte order: as the machine holds it, or turned round.
template <bool kTurn>
std::uint32_t Word(const unsigned char* q) {
  std::uint32_t w;
  std::memcpy(&w, q, sizeof w);
  return kTurn ? __builtin_bswap32(w) : w;
}
// The sums from (0, 0) of four runs of `steps` / 4 steps each, the steps left over in the last.
template <bool kTurn>
void SumRuns(const unsigned char* p, std::size_t steps, Sums (&runs)[4]) {
  const std::size_t run = steps / 4, stride = run * 8;
  std::uint32_t a0 = 0, b0 = 0, a1 = 0, b1 = 0, a2 = 0, b2 = 0, a3 = 0, b3 = 0;
  const unsigned char* q = p;
  for (std::size_t i = 0; i < run; ++i, q += 8) {
    a0 += Word<kTurn>(q) + b0;
    a1 += Word<kTurn>(q + stride) + b1;
    a2 += Word<kTurn>(q + 2 * stride) + b2;
    a3 += Word<kTurn>(q + 3 * stride) + b3;
    b0 += Word<kTurn>(q + 4) + a0;
    b1 += Word<kTurn>(q + stride + 4) + a1;
    b2 += Word<kTurn>(q + 2 * stride + 4) + a2;
    b3 += Word<kTurn>(q + 3 * stride + 4) + a3;
  }
  for (q = p + 4 * stride; q < p + steps * 8; q += 8) {
    a3 += Word<kTurn>(q) + b3;
    b3 += Word<kTurn>(q + 4) + a3;
  }
  runs[0] = {a0, b0};
  runs[1] = {a1, b1};
  runs[2] = {a2, b2};
  runs[3] = {a3, b3};
}

}  // namespace

void LogChecksum(const unsigned char* p, std::size_t size, bool bigEndian, std::uint32_t& s1,
                 std::uint32_t& s2) {
  const bool turn = bigEndian != (std::endian::native == std::endian::big);
  const std::size_t steps = size / 8;
  const std::size_t run = steps / 4;
  Sums runs[4];
  if (turn) {
    SumRuns<true>(p, steps, runs);
  } else {
    SumRuns<false>(p, steps, runs);
  }
  const Matrix whole = Power(run), last = Power(steps - 3 * run);
  std::uint32_t a = s1, b = s2;
  for (int r = 0; r < 4; ++r) {
    const Matrix& m = r < 3 ? whole : last;
    const std::uint32_t next = m.m00 * a + m.m01 * b + runs[r].a;
    b = m.m10 * a + m.m11 * b + runs[r].b;
    a = next;
  }
  s1 = a;
  s2 = b;
}

void ForgetLogWrites(LogWriteState& state) {
  state.headerKnown = false;
  state.frameAt = -1;
  state.chainedAt = -1;
}

int WriteToLog(sqlite3_file* log, LogWriteState& state, const void* buffer, int amount, sqlite3_int64 offset,
               int pageSize, unsigned char* scratch) {
  const sqlite3_int64 frameSize = kFrameHeaderBytes + pageSize;
  if (offset < kLogHeaderBytes) {
    // The log's header, written whole as a new generation of the log begins.
    ForgetLogWrites(state);
    const int rc = Write(log, buffer, amount, offset);
    if (rc == SQLITE_OK && offset == 0 && amount == kLogHeaderBytes) {
      std::memcpy(state.header, buffer, kLogHeaderBytes);
      state.headerKnown = true;
    }
    return rc;
  }
  const sqlite3_int64 frameAt = kLogHeaderBytes + (offset - kLogHeaderBytes) / frameSize * frameSize;
  if (offset == frameAt && amount == kFrameHeaderBytes) {
    // A frame's header: its page follows (or the engine is writing the frames' checksums again).
    const int rc = Write(log, buffer, amount, offset);
    state.frameAt = rc == SQLITE_OK ? frameAt : -1;
    if (rc == SQLITE_OK) std::memcpy(state.frame, buffer, kFrameHeaderBytes);
    return rc;
  }
  const bool wholePage = offset == frameAt + kFrameHeaderBytes && amount == pageSize;
  const sqlite3_int64 end = offset + amount;
  // The frame whose page this write ends, when it does.
  const sqlite3_int64 endedAt = (end - kLogHeaderBytes) % frameSize == 0 ? end - frameSize : -1;
  if (!wholePage && endedAt < kLogHeaderBytes) {
    state.frameAt = -1;
    return Write(log, buffer, amount, offset);
  }

  // The page goes at scratch + 8, its frame's checksum before it.
  unsigned char* page = scratch + 8;
  unsigned char frame[kFrameHeaderBytes];
  sqlite3_int64 at = frameAt;
  int rc = SQLITE_OK;
  if (wholePage) {
    // The frame's header, as the engine wrote it just before (or, for a page it writes again over its
    // frame, as the file has it).
    if (state.frameAt == frameAt) {
      std::memcpy(frame, state.frame, kFrameHeaderBytes);
    } else {
      rc = Read(log, frame, kFrameHeaderBytes, frameAt);
    }
    if (rc == SQLITE_OK) std::memcpy(page, buffer, static_cast<std::size_t>(pageSize));
  } else {
    // The last piece of a page written in pieces: the frame as the file now has it.
    at = endedAt;
    rc = Write(log, buffer, amount, offset);
    if (rc == SQLITE_OK) rc = Read(log, frame, kFrameHeaderBytes, at);
    if (rc == SQLITE_OK) rc = Read(log, page, pageSize, at + kFrameHeaderBytes);
  }
  state.frameAt = -1;
  bool current = false;
  if (rc == SQLITE_OK) rc = CurrentFrame(log, state, frame, current);
  if (rc != SQLITE_OK) return rc;
  if (state.headerKnown && !LogHeaderFits(state.header, pageSize)) {
    // Not a log of this database's pages: written as it is.
    return wholePage ? Write(log, buffer, amount, offset) : SQLITE_OK;
  }
  Stamp(page, pageSize, Be32(frame));
  if (current && at > kLogHeaderBytes && state.chainedAt != at - frameSize)
    rc = ChainForeignFrames(log, state, at, pageSize);
  if (current && rc == SQLITE_OK) rc = FrameChecksum(log, state, at, frame, page, pageSize, scratch);
  if (rc != SQLITE_OK) return rc;
  if (current) state.chainedAt = at;
  if (!wholePage) {
    rc = Write(log, page + pageSize - kChecksumBytes, kChecksumBytes, end - kChecksumBytes);
    if (rc == SQLITE_OK && current) rc = Write(log, scratch, 8, at + 16);
    return rc;
  }
  // The frame's checksum and its page in one write.
  return current ? Write(log, scratch, pageSize + 8, at + 16) : Write(log, page, pageSize, offset);
}

}  // namespace plr::data::sqlite
