// The inventory history listing's rows as the report reads them from the store, and the scratch
// files of a long history.
#include "plrin/reports/history_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/env/env.h"

namespace plr::in::reports {

using namespace history_detail;

namespace history_detail {

namespace {

// 10 MiB of rows.
std::atomic<std::size_t> spillRows{std::size_t{1} << 18};

// 1 MiB of a table's values in the heap.
std::atomic<std::size_t> mappedBytes{std::size_t{1} << 20};

std::atomic<int> printThreads{0};

std::atomic<std::size_t> printBatch{256};

// The message names the folder: a full temporary folder is the usual cause, and the user can do
// something about it.
[[noreturn]] void Fail(const char* what) {
  const std::string why = std::strerror(errno);
  throw std::runtime_error("the history's scratch file in the temporary folder " +
                           env::TemporaryRoot().string() + " " + what + ": " + why);
}

// A scratch file's descriptor: unnamed where the file system allows, else named and removed at once.
int OpenScratch() {
  const std::string dir = env::TemporaryRoot().string();
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    std::string pattern = dir + "/plr-history-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) Fail("cannot be made");
    ::unlink(pattern.c_str());
  }
  return fd;
}

// The size a mapping of `bytes` takes: whole pages.
std::size_t MappedSize(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Grows a mapped scratch file from `from` to `to` bytes with their blocks reserved on the disk: the
// values are written through the mapping, and a write there that finds the disk full would end the
// process (SIGBUS). A full folder is met here instead, as an error the run reports.
void Reserve(int fd, std::size_t from, std::size_t to) {
  if (to <= from) return;
  int rc;
  while ((rc = ::posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(to - from))) == EINTR) {
  }
  if (rc != 0) {
    errno = rc;
    Fail("cannot grow");
  }
}

}  // namespace

int PrintThreads() {
  const int set = printThreads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 2, 1, 8);
}

void SetPrintThreads(int threads) {
  printThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

std::size_t PrintBatch() {
  return printBatch.load(std::memory_order_relaxed);
}

void SetPrintBatch(std::size_t lines) {
  printBatch.store(std::max<std::size_t>(lines, 1), std::memory_order_relaxed);
}

std::size_t MappedBytes() {
  return mappedBytes.load(std::memory_order_relaxed);
}

void SetMappedBytes(std::size_t bytes) {
  mappedBytes.store(bytes, std::memory_order_relaxed);
}

void* RegrowArray(void* data, std::size_t bytes, std::size_t from, std::size_t to, int& fd) {
  if (to == 0) {
    if (fd >= 0) {
      if (data != nullptr) ::munmap(data, MappedSize(from));
      ::close(fd);
      fd = -1;
    } else {
      std::free(data);
    }
    return nullptr;
  }
  if (fd < 0 && to <= MappedBytes()) {
    void* grown = std::realloc(data, to);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  const std::size_t size = MappedSize(to);
  if (fd >= 0) {
    // The file grows (its new pages read as zeros) and the mapping with it: the values stay where
    // they are in the file.
    Reserve(fd, MappedSize(from), size);
    void* grown = ::mremap(data, MappedSize(from), size, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) Fail("cannot be mapped");
    return grown;
  }
  // Past the heap's share: the values move to a file of their own.
  const int file = OpenScratch();
  try {
    Reserve(file, 0, size);
  } catch (...) {
    ::close(file);
    throw;
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (mapped == MAP_FAILED) {
    ::close(file);
    Fail("cannot be mapped");
  }
  if (bytes > 0) std::memcpy(mapped, data, bytes);
  std::free(data);
  fd = file;
  return mapped;
}

void ScratchFile::Open() {
  Close();
  fd_ = OpenScratch();
}

void ScratchFile::Write(std::uint64_t at, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      Fail("cannot be written");
    }
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

void ScratchFile::Read(std::uint64_t at, void* data, std::size_t size) const {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail("cannot be read");
    }
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

void ScratchFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::size_t StoredRows::SpillRows() {
  return spillRows.load(std::memory_order_relaxed);
}

void StoredRows::SetSpillRows(std::size_t rows) {
  spillRows.store(std::max<std::size_t>(rows, 256), std::memory_order_relaxed);
}

void StoredRows::NewChunk() {
  if (size_ >= SpillRows()) {
    // The full chunks go to the file, in order after the rows there.
    if (!file_.open()) file_.Open();
    for (const std::vector<StoredRow>& chunk : chunks_) {
      file_.Write(std::uint64_t{onFile_} * sizeof(StoredRow), chunk.data(), chunk.size() * sizeof(StoredRow));
      onFile_ += chunk.size();
    }
    if (!chunks_.empty()) {
      // The last chunk's room is used again.
      std::vector<StoredRow> room = std::move(chunks_.back());
      chunks_.clear();
      room.clear();
      chunks_.push_back(std::move(room));
      return;
    }
  }
  chunks_.emplace_back();
  if (chunks_.size() > 1 || spilled()) chunks_.back().reserve(kChunkRows);
}

}  // namespace history_detail

const StoredRow& HistoryStore::Windowed(std::size_t i) const {
  ListWindows& w = windows;
  if (w.loaded < w.start.size() - 1 && i >= w.start[w.loaded] && i < w.start[w.loaded + 1]) {
    return w.rows[i - w.start[w.loaded]];
  }
  // The window holding `i`: its rows as read, each put at its place's stretch, each stretch by
  // date and then in the order read.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(w.start.begin(), w.start.end(), i) - w.start.begin()) - 1;
  const std::size_t from = w.start[k], count = w.start[k + 1] - from;
  std::vector<StoredRow>& read = w.rows;  // the rows as read, put in list order where they are
  std::vector<std::uint64_t>& keys = w.keys;
  std::vector<std::uint32_t>& fill = w.fill;
  std::vector<std::uint32_t>& stretch = w.stretch;
  if (read.capacity() == 0) {
    // The largest window's rows and places, once.
    std::size_t widest = 0, widestPlaces = 0;
    for (std::size_t j = 0; j + 1 < w.start.size(); ++j) {
      widest = std::max(widest, w.start[j + 1] - w.start[j]);
      widestPlaces = std::max(widestPlaces, w.placeFrom[j + 1] - w.placeFrom[j]);
    }
    read.reserve(widest);
    keys.reserve(widest);
    fill.reserve(widestPlaces);
    stretch.reserve(widestPlaces);
  }
  w.loaded = SIZE_MAX;
  read.resize(count);
  w.file.Read(std::uint64_t{from} * sizeof(StoredRow), read.data(), count * sizeof(StoredRow));
  // Where each of the window's places begins in it (the places' numbers in the window are in
  // list order).
  fill.clear();
  std::uint32_t at = 0;
  for (std::size_t p = w.placeFrom[k]; p < w.placeFrom[k + 1]; ++p) {
    fill.push_back(at);
    at += w.placeRows[w.places[p]];
  }
  stretch.assign(fill.begin(), fill.end());
  keys.resize(count);
  for (std::uint32_t r = 0; r < count; ++r) keys[fill[w.slot[read[r].place]]++] = DateKey(read[r].date, r);
  for (std::size_t s = 0; s < stretch.size(); ++s) {
    const auto first = keys.begin() + stretch[s];
    const auto last =
        keys.begin() + static_cast<std::ptrdiff_t>(s + 1 < stretch.size() ? stretch[s + 1] : count);
    if (!std::is_sorted(first, last)) std::sort(first, last);
  }
  // Row r of the list is read row keys[r]: each cycle of that permutation is followed once, the rows
  // moved in place (a second copy of the window would double what it holds); a row put in its place
  // has its key marked.
  constexpr std::uint64_t kPlaced = std::uint64_t{1} << 63;
  for (std::uint64_t& key : keys) key = static_cast<std::uint32_t>(key);
  for (std::size_t r = 0; r < count; ++r) {
    if ((keys[r] & kPlaced) != 0) continue;
    const StoredRow first = read[r];
    std::size_t to = r;
    for (;;) {
      const auto next = static_cast<std::uint32_t>(keys[to]);
      keys[to] |= kPlaced;
      if (next == r) break;
      read[to] = read[next];
      to = next;
    }
    read[to] = first;
  }
  w.loaded = k;
  return w.rows[i - from];
}

std::size_t HistoryRows::size() const {
  return store_ ? store_->listed : 0;
}

HistoryRow HistoryRows::operator[](std::size_t i) const {
  const HistoryStore& s = *store_;
  const StoredRow& r = s.Listed(i);
  const Place& p = s.places[r.place];
  Decimal quantity, amount;
  if (r.wide) {
    const auto& values = s.wide[static_cast<std::size_t>(r.quantity)];
    quantity = values.first;
    amount = values.second;
  } else {
    quantity = Decimal::FromParts(r.quantity, kQty);
    amount = Decimal::FromParts(r.amount, kMoney);
  }
  return {s.texts[p.item],  s.texts[p.location], s.texts[p.area], s.Description(r), s.texts[r.vendorJob],
          TypeText(r.type), core::Date(r.date),  quantity,        amount,           r.journal,
          r.fiscalPeriod};
}

}  // namespace plr::in::reports
