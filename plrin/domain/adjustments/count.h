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

#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"

namespace plr::in::domain {

struct CountRow {
  std::string item;
  std::string description;
  std::string location;
  std::string bin;
  std::string category;
  std::string unit;
  core::Decimal current;  // on hand when the list was built
  core::Decimal counted;
  core::Decimal adjustment;  // counted - current; 0 when nothing is to be adjusted
  core::Decimal unitCost;    // value per unit of an addition
  bool serialized = false;
  // "*" for an addition without unit cost.
  bool MissingCost() const { return adjustment > core::Decimal(0) && unitCost.IsZero(); }
};

struct CountList {
  std::vector<CountRow> rows;  // by item, location, area
  bool omitted = false;        // rows were left out for unposted adjustments
};
CountList BuildCountList(const TicketFileSet& set);

// Sets a row's count (to 4 places, as its field holds it) and its adjustment.
void EnterCount(CountRow& row, const core::Decimal& counted);

// What the creation's confirmation tells the user.
struct CountReview {
  bool anyAdjustment = false;
  std::vector<const CountRow*> missingCost;  // additions without a unit cost
  std::vector<const CountRow*> serialized;   // serialized items with a difference (not created)
  std::vector<const CountRow*> changed;      // on hand changed since the list was built
};
CountReview ReviewCount(const std::vector<CountRow>& rows);

// The question about additions without unit cost (title and text); empty title when none.
struct Question {
  std::string title;
  std::string text;
};
Question MissingCostQuestion(const std::vector<const CountRow*>& rows);
// The notice naming serialized items and places whose on hand changed (empty when none).
std::string CountNotice(const CountReview& review);

// Creates the adjustments of the counted differences against the on hand of this moment, dated
// `date`, in one transaction; rows created are reset (count and adjustment 0). `created` answers
// how many adjustments were written.
AdjustmentOutcome CreateCountAdjustments(const TicketFileSet& set, std::vector<CountRow>& rows,
                                         core::Date date, int& created);

}  // namespace plr::in::domain
