// The inventory history listing's row store: its rows packed in chunks, its texts kept once and its
// descriptions in blocks of text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {
namespace history_detail {

using core::Decimal;

constexpr int kQty = 4;
constexpr int kMoney = 2;

// A text kept in a block of text: where it begins and its length.
struct TextAt {
  std::uint32_t at = 0, size = 0;
};

// What the sources need of an item, read once per run (its texts in the builder's block).
struct ItemInfo {
  bool found = false;
  bool passes = false;  // category, user-defined and inactive tests
  bool exempt = false;
  bool bundle = false;  // INM:AssemblyType 'B': its pick ticket lines moved their components
  TextAt description, unit, location, bin;
};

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

// Descriptions are kept in blocks of at most this size, each text within one block (a block may
// grow and move while the rows are read: rows hold places in it, not addresses).
constexpr std::size_t kBlock = std::size_t{1} << 18;
constexpr std::size_t kMaxDescription = 0xFFFF;
// Different descriptions a history keeps at most (a row's number of its description has 28 bits).
constexpr std::size_t kMaxDescriptions = std::size_t{1} << 28;

// Rows are kept in chunks of this many: a full chunk is never moved, and the rows take no room
// beyond their last chunk. The first chunk grows as rows come (a short history stays small); the
// others are made whole.
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkRows = std::size_t{1} << kChunkBits;

class StoredRows {
 public:
  std::size_t size() const { return size_; }
  const StoredRow& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkRows - 1)]; }
  StoredRow& Append() {
    if (chunks_.empty() || chunks_.back().size() == kChunkRows) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunkRows);
    }
    ++size_;
    return chunks_.back().emplace_back();
  }

 private:
  std::vector<std::vector<StoredRow>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace history_detail

struct HistoryStore {
  // Item ids, locations, areas, vendor and customer texts, and the listed items' descriptions and
  // units, each kept once; text 0 is blank.
  std::deque<std::string> texts;
  std::vector<history_detail::Place> places;
  history_detail::StoredRows rows;   // as the sources gave them
  std::vector<std::uint32_t> order;  // the rows in list order
  std::vector<std::string> blocks;   // the descriptions' texts
  std::vector<std::uint64_t> kept;   // the descriptions by number: where each is in the blocks
  std::vector<std::pair<core::Decimal, core::Decimal>> wide;

  std::string_view Description(const history_detail::StoredRow& r) const { return Text(kept[r.description]); }
  // A text kept in the blocks: where it begins, times 2^16, plus its length.
  std::string_view Text(std::uint64_t place) const {
    const std::uint64_t at = place >> 16;
    return {blocks[at / history_detail::kBlock].data() + at % history_detail::kBlock,
            static_cast<std::size_t>(place & 0xFFFF)};
  }
};

}  // namespace plr::in::reports
