// The inventory history listing's row store: its rows packed in chunks, its texts kept once and its
// descriptions in blocks of text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {
namespace history_detail {

using core::Decimal;

constexpr int kQty = 4;
constexpr int kMoney = 2;

// Rows of equal place sort by date, then in the order they were read: the date's bits above the
// row's number, the sign bit flipped so that the unsigned order is the dates' order.
inline std::uint64_t DateKey(std::int32_t date, std::uint32_t row) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(date) ^ 0x80000000u) << 32) | row;
}

// The kinds of movement, in the order of their numbers in a stored row; the last two are committed
// quantities.
enum RowType : std::uint8_t {
  kPickTicket,
  kAdjustment,
  kApInvoice,
  kArInvoice,
  kCashRegister,
  kPurchaseOrder,
  kUnpostedArInvoice,
  kUnpostedCashRegister
};

inline const std::string& TypeText(std::uint8_t type) {
  static const std::array<std::string, 8> texts = {
      "Pick Ticket",   "Adjustment",     "A/P Invoice",          "A/R Invoice",
      "Cash Register", "Purchase Order", "Unposted A/R Invoice", "Unposted Cash Register"};
  return texts[type];
}

// A row as the history keeps it (40 bytes; its texts are numbers of the store's texts, its
// description the number of a description kept in the store's blocks).
struct StoredRow {
  std::int64_t quantity = 0;  // ten-thousandths; with `wide`, the number of its values in `wide`
  std::int64_t amount = 0;    // hundredths
  std::uint32_t place = 0;
  std::uint32_t vendorJob = 0;
  std::int32_t date = 0;
  std::uint32_t journal = 0;
  std::uint32_t fiscalPeriod = 0;
  std::uint32_t description : 28 = 0;
  std::uint32_t type : 3 = kPickTicket;
  std::uint32_t wide : 1 = 0;  // a quantity or amount beyond 64 bits
};
static_assert(sizeof(StoredRow) == 40);

// An item, location and area met in the rows (numbers of the store's texts).
struct Place {
  std::uint32_t item = 0, location = 0, area = 0;
};

constexpr std::size_t kMaxDescription = 0xFFFF;
// Different descriptions a history keeps at most (a row's number of its description has 28 bits).
constexpr std::size_t kMaxDescriptions = std::size_t{1} << 28;

// Rows are kept in chunks of this many: a full chunk is never moved, and the rows take no room
// beyond their last chunk. The first chunk grows as rows come (a short history stays small); the
// others are made whole.
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkRows = std::size_t{1} << kChunkBits;

// A file of the run's own that no other process can open: made unnamed in the temporary folder (or
// named and removed at once), so it goes when it is closed, however the run ends.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { Close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool open() const { return fd_ >= 0; }
  // Makes the file; throws std::runtime_error when it cannot.
  void Open();
  // Writes or reads `size` bytes at `at` in full; throws std::runtime_error when it cannot.
  void Write(std::uint64_t at, const void* data, std::size_t size);
  void Read(std::uint64_t at, void* data, std::size_t size) const;
  void Close();

 private:
  int fd_ = -1;
};

// Grows, moves or gives back the memory of a FileArray: `bytes` of it in use kept, `from` bytes had,
// `to` wanted (0 gives it back). Kept in the heap up to MappedBytes(); past that in a scratch file
// (`fd`) mapped into memory, grown in place in the file. Throws std::runtime_error when the file
// cannot be made or grown, std::bad_alloc when the heap has no room.
void* RegrowArray(void* data, std::size_t bytes, std::size_t from, std::size_t to, int& fd);
// The bytes a FileArray keeps in the heap at most (the tests set fewer).
std::size_t MappedBytes();
void SetMappedBytes(std::size_t bytes);

// Threads that draw the listing's lines while its pages are made (0: the machine's cores less the two
// that read the history and lay out its pages, at least one). The pages are the same for any number;
// the tests set one and several.
int PrintThreads();
void SetPrintThreads(int threads);
// Printed lines a drawing thread is handed at a time (the tests set fewer, to make many batches).
std::size_t PrintBatch();
void SetPrintBatch(std::size_t lines);

// An array of plain values, as a vector, whose values go to a scratch file mapped into memory once
// they take more than MappedBytes(): the system writes its pages to the file and drops them when it
// needs the room (as it does the company's mapped file), so a long history's tables that grow with
// its lines (its places' sums, its descriptions, its tickets) take none of the process's own memory.
// The values move when the array grows, as a vector's do.
template <class T>
class FileArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  FileArray() = default;
  FileArray(std::size_t n, const T& value) { assign(n, value); }
  ~FileArray() { RegrowArray(data_, 0, capacity_ * sizeof(T), 0, fd_); }
  FileArray(FileArray&& other) noexcept { swap(other); }
  FileArray& operator=(FileArray&& other) noexcept {
    FileArray(std::move(other)).swap(*this);
    return *this;
  }
  FileArray(const FileArray&) = delete;
  FileArray& operator=(const FileArray&) = delete;
  void swap(FileArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(fd_, other.fd_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  void push_back(const T& value) {
    if (size_ == capacity_) Grow(std::max<std::size_t>(16, capacity_ * 2));
    data_[size_++] = value;
  }
  T& emplace_back() {
    push_back(T{});
    return back();
  }
  void resize(std::size_t n) {
    if (n > size_) {
      reserve(n);
      std::fill(data_ + size_, data_ + n, T{});
    }
    size_ = n;
  }
  void assign(std::size_t n, const T& value) {
    size_ = 0;
    reserve(n);
    std::fill(data_, data_ + n, value);
    size_ = n;
  }
  // Appends `n` values (not inside this array).
  void append(const T* values, std::size_t n) {
    if (size_ + n > capacity_) Grow(std::max(size_ + n, capacity_ * 2));
    std::copy(values, values + n, data_ + size_);
    size_ += n;
  }

 private:
  void Grow(std::size_t n) {
    data_ = static_cast<T*>(RegrowArray(data_, size_ * sizeof(T), capacity_ * sizeof(T), n * sizeof(T), fd_));
    capacity_ = n;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
  int fd_ = -1;  // the scratch file, once the values are mapped
};

// A history's rows as they are read. Past `SpillRows()` rows the full chunks go to a scratch file
// and only the chunk being filled stays in memory: a history of any length holds a few chunks.
class StoredRows {
 public:
  std::size_t size() const { return size_; }
  bool spilled() const { return file_.open(); }
  // The row at `i` while none has been spilled.
  const StoredRow& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkRows - 1)]; }
  StoredRow& Append() {
    if (chunks_.empty() || chunks_.back().size() == kChunkRows) NewChunk();
    ++size_;
    return chunks_.back().emplace_back();
  }
  // Calls `each(row, i)` for every row in the order they were kept, reading the spilled ones back a
  // block at a time; the scratch file and the chunks are given back after.
  template <class F>
  void Drain(F&& each) {
    std::vector<StoredRow> block;
    std::size_t i = 0;
    if (spilled()) {
      block.resize(kChunkRows * 16);
      while (i < onFile_) {
        const std::size_t n = std::min(block.size(), onFile_ - i);
        file_.Read(std::uint64_t{i} * sizeof(StoredRow), block.data(), n * sizeof(StoredRow));
        for (std::size_t k = 0; k < n; ++k, ++i) each(block[k], i);
      }
      file_.Close();
    }
    for (const std::vector<StoredRow>& chunk : chunks_) {
      for (const StoredRow& r : chunk) each(r, i++);
    }
    std::vector<std::vector<StoredRow>>().swap(chunks_);
  }

  // Rows a history keeps in memory before it spills them (the tests set fewer to run the spilled
  // path on a small company).
  static std::size_t SpillRows();
  static void SetSpillRows(std::size_t rows);

 private:
  void NewChunk();

  std::vector<std::vector<StoredRow>> chunks_;  // the rows not on file
  std::size_t size_ = 0;
  std::size_t onFile_ = 0;  // the first rows, on file
  ScratchFile file_;
};

// The spilled history's list, a stretch of places at a time: the rows of the stretch's places put
// in list order, loaded when a row of it is asked for.
struct ListWindows {
  ScratchFile file;                    // each window's rows in the order they were read
  std::vector<std::size_t> start;      // the list position each window begins at, and the end
  FileArray<std::uint32_t> places;     // the places of each window in list order
  std::vector<std::size_t> placeFrom;  // where each window's places begin in `places`, and the end
  FileArray<std::uint32_t> placeRows;  // the rows of each place
  FileArray<std::uint32_t> slot;       // each place's number among its window's places
  std::size_t loaded = SIZE_MAX;       // the window in `rows`
  // Its rows in list order, and the loading's work (the rows' keys, where each place begins): made
  // once the size of the largest window and kept for the run, so that loading a window allocates
  // nothing. Freed and made again for each window, blocks of several MiB raise the allocator's
  // threshold for handing memory back, and what it then keeps stays with the process.
  std::vector<StoredRow> rows;
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> fill, stretch;
};

}  // namespace history_detail

struct HistoryStore {
  // Item ids, locations, areas, vendor and customer texts, and the listed items' descriptions and
  // units, each kept once; text 0 is blank.
  std::deque<std::string> texts;
  history_detail::FileArray<history_detail::Place> places;
  history_detail::StoredRows rows;              // as the sources gave them (drained when the list is spilled)
  std::vector<std::uint32_t> order;             // the rows in list order, when they are kept in memory
  std::size_t listed = 0;                       // the rows of the list
  mutable history_detail::ListWindows windows;  // the list, when it is spilled
  history_detail::FileArray<char> descriptions;  // the descriptions' texts, one after the other
  history_detail::FileArray<std::uint64_t>
      kept;  // the descriptions by number: where each is in `descriptions`
  std::vector<std::pair<core::Decimal, core::Decimal>> wide;

  // The row at place `i` of the list.
  const history_detail::StoredRow& Listed(std::size_t i) const {
    if (!windows.start.empty()) return Windowed(i);
    return rows[order[i]];
  }
  const history_detail::StoredRow& Windowed(std::size_t i) const;

  std::string_view Description(const history_detail::StoredRow& r) const { return Text(kept[r.description]); }
  // A description kept: where it begins in `descriptions`, times 2^16, plus its length.
  std::string_view Text(std::uint64_t place) const {
    return {descriptions.data() + (place >> 16), static_cast<std::size_t>(place & 0xFFFF)};
  }
};

}  // namespace plr::in::reports
