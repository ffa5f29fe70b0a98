#include "platform/data/sqlite/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace plr::data::sqlite {

namespace {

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

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

FrameHeader FrameHeader::Of(const unsigned char* header) {
  return FrameHeader{Be32(header),      Be32(header + 4),  Be32(header + 8),
                     Be32(header + 12), Be32(header + 16), Be32(header + 20)};
}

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

LogReader::LogReader(const std::filesystem::path& wal) {
  fd_ = ::open(wal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    planted_ = true;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  unsigned char header[kLogHeaderBytes];
  if (!ReadAt(header, sizeof header, 0)) return;
  const std::uint32_t magic = Be32(header);
  const std::uint32_t pageSize = Be32(header + 8);
  if ((magic & ~1u) != 0x377F0682u || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
    return;
  bigEndian_ = (magic & 1u) != 0;
  LogChecksum(header, 24, bigEndian_, s1_, s2_);
  if (s1_ != Be32(header + 24) || s2_ != Be32(header + 28)) return;
  pageSize_ = pageSize;
  salt1_ = Be32(header + 16);
  salt2_ = Be32(header + 20);
  valid_ = true;
}

LogReader::~LogReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogReader::ReadAt(unsigned char* to, std::size_t size, off_t at) const {
  return fd_ >= 0 && ::pread(fd_, to, size, at) == static_cast<ssize_t>(size);
}

void LogReader::Walk(const std::function<bool(const LogFrame&)>& each) const {
  if (!valid_) return;
  const std::size_t frameSize = kFrameHeaderBytes + pageSize_;
  std::vector<unsigned char> frame(frameSize);
  std::uint32_t s1 = s1_, s2 = s2_;
  bool chained = true;
  for (std::uint32_t i = 1;; ++i) {
    const auto at = static_cast<off_t>(FrameAt(i, pageSize_));
    if (!ReadAt(frame.data(), frameSize, at)) return;
    const FrameHeader header = FrameHeader::Of(frame.data());
    LogFrame f;
    f.index = i;
    f.page = header.page;
    f.commit = header.commit;
    f.current = header.salt1 == salt1_ && header.salt2 == salt2_;
    if (chained) {
      LogChecksum(frame.data(), 8, bigEndian_, s1, s2);
      LogChecksum(frame.data() + kFrameHeaderBytes, pageSize_, bigEndian_, s1, s2);
      chained = f.current && f.page != 0 && s1 == header.sum1 && s2 == header.sum2;
    }
    f.chained = chained;
    f.pageAt = at + kFrameHeaderBytes;
    f.image = frame.data() + kFrameHeaderBytes;
    if (!each(f)) return;
  }
}

std::uint32_t BrokenLogFrame(const std::filesystem::path& wal) {
  const LogReader log(wal);
  std::uint32_t broken = 0, found = 0;
  bool committedAfter = false;
  log.Walk([&](const LogFrame& f) {
    if (f.chained) return true;
    if (broken == 0) {
      broken = f.index;  // where the engine's recovery ends the log
      return true;
    }
    // Frames of the current generation after a commit frame past the break: that commit was synced
    // before they were written, so the frames before it were whole, and the break is damage.
    if (!f.current) return true;
    if (committedAfter) {
      found = broken;
      return false;
    }
    if (f.commit != 0) committedAfter = true;
    return true;
  });
  return found;
}

CommittedLog ReadCommittedLog(const std::filesystem::path& wal) {
  CommittedLog log;
  const LogReader file(wal);
  log.read = !file.planted();
  if (!file.valid()) return log;
  log.pageSize = file.pageSize();
  std::unordered_map<std::uint32_t, std::size_t> where;
  std::vector<std::pair<std::uint32_t, off_t>> pending;
  file.Walk([&](const LogFrame& f) {
    if (!f.chained) return false;
    pending.emplace_back(f.page, f.pageAt);
    if (f.commit == 0) return true;
    log.pages = f.commit;
    ++log.transactions;
    log.frames += static_cast<std::uint32_t>(pending.size());
    for (const auto& p : pending) {
      const auto [it, added] = where.emplace(p.first, log.last.size());
      if (added) {
        log.last.push_back(p);
      } else {
        log.last[it->second].second = p.second;
      }
    }
    pending.clear();
    return true;
  });
  return log;
}

}  // namespace plr::data::sqlite
