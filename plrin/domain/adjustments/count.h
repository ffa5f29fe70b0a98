// Physical count entry: the count list (one row per item, location and area) and the creation of
// one adjustment per counted difference.
//
// The list holds every stock row of every item that is not exempt (an item without stock rows gets
// one row at its default location and area), less the places an unposted adjustment of the file set
// already touches (an addition's receiving place, a removal's giving place). The default value per
// unit of an addition is the standard cost for an 'S' company, the average cost otherwise.
//
// Creation compares each count with the on hand of that moment (the list is a snapshot) and takes
// the difference against it; serialized items are not turned into adjustments (their serial numbers
// are entered in the adjustment form). All adjustments of one creation are written in one
// transaction, or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"

namespace plr::in::domain {

// A count row's figures: the on hand when the list was built, the count typed, the difference to
// adjust and the value per unit of an addition.
struct CountFigures {
  core::Decimal current;  // on hand when the list was built
  core::Decimal counted;
  core::Decimal adjustment;  // counted - current; 0 when nothing is to be adjusted
  core::Decimal unitCost;    // value per unit of an addition
  // "*" for an addition without unit cost.
  bool MissingCost() const { return adjustment > core::Decimal(0) && unitCost.IsZero(); }
};

// A row of the count list: its on hand, its item and its place as numbers into the list's tables
// (the texts every row of an item shows are kept once, with the item), and its edited figures if any.
struct CountRow {
  core::Decimal current;       // on hand when the list was built
  std::uint32_t item = 0;      // the list's items are in id order: a lower number is a lower id
  std::uint32_t location = 0;  // a location or area text of the list
  std::uint32_t bin = 0;
  std::uint32_t edited = 0;  // 0: counted as on hand, no adjustment, the item's unit cost
};

// The count list: its rows, and the texts they show, each kept once (an item's in the item's entry,
// locations and areas in a table of their own). Rows may be reordered; the texts do not change. A
// row's figures are those of the list as built (counted = on hand, no adjustment, the item's value
// per unit) until they are edited: then the row has figures of its own.
class CountList {
 public:
  std::vector<CountRow> rows;  // by item, location, area
  bool omitted = false;        // rows were left out for unposted adjustments

  CountFigures Figures(const CountRow& r) const {
    if (r.edited != 0) return edits_[r.edited - 1];
    return {r.current, r.current, core::Decimal(), items_[r.item].unitCost};
  }
  // The row's figures to change (made from the list's on first use; valid until the next Edit).
  CountFigures& Edit(CountRow& r) {
    if (r.edited == 0) {
      edits_.push_back(Figures(r));
      r.edited = static_cast<std::uint32_t>(edits_.size());
    }
    return edits_[r.edited - 1];
  }

  std::string_view Item(const CountRow& r) const { return Text(items_[r.item].id); }
  std::string_view Description(const CountRow& r) const { return Text(items_[r.item].description); }
  std::string_view Category(const CountRow& r) const { return Text(items_[r.item].category); }
  std::string_view Unit(const CountRow& r) const { return Text(items_[r.item].unit); }
  std::string_view Location(const CountRow& r) const { return places_[r.location]; }
  std::string_view Bin(const CountRow& r) const { return places_[r.bin]; }
  bool Serialized(const CountRow& r) const { return items_[r.item].serialized; }
  StockPlace Place(const CountRow& r) const {
    return {std::string(Item(r)), std::string(Location(r)), std::string(Bin(r))};
  }
  // Bytes the list holds: the rows, the item entries, the texts and the edited figures.
  std::size_t OwnBytes() const;

 private:
  friend CountList BuildCountList(const TicketFileSet& set);
  struct Span {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct ItemEntry {
    core::Decimal unitCost;  // of its rows' additions, until edited
    Span id, description, category, unit;
    bool serialized = false;
  };
  std::string_view Text(Span s) const { return {texts_.data() + s.at, s.size}; }
  std::string texts_;                // the items' texts, one after another
  std::vector<ItemEntry> items_;     // in id order
  std::vector<std::string> places_;  // each location and area text once
  std::vector<CountFigures> edits_;  // the figures of rows edited
};
CountList BuildCountList(const TicketFileSet& set);

// Sets a row's count (to 4 places, as its field holds it) and its adjustment.
void EnterCount(CountFigures& row, const core::Decimal& counted);

// What the creation's confirmation tells the user.
struct CountReview {
  bool anyAdjustment = false;
  std::vector<const CountRow*> missingCost;  // additions without a unit cost
  std::vector<const CountRow*> serialized;   // serialized items with a difference (not created)
  std::vector<const CountRow*> changed;      // on hand changed since the list was built
};
CountReview ReviewCount(const CountList& list);

// The question about additions without unit cost (title and text); empty title when none.
struct Question {
  std::string title;
  std::string text;
};
Question MissingCostQuestion(const CountList& list, const std::vector<const CountRow*>& rows);
// The notice naming serialized items and places whose on hand changed (empty when none).
std::string CountNotice(const CountList& list, const CountReview& review);

// Creates the adjustments of the counted differences against the on hand of this moment, dated
// `date`, in one transaction; rows created are reset (count and adjustment 0). `created` answers
// how many adjustments were written.
AdjustmentOutcome CreateCountAdjustments(const TicketFileSet& set, CountList& list, core::Date date,
                                         int& created);

}  // namespace plr::in::domain
