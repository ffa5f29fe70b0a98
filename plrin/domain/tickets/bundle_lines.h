// Bundles broken down into their component items: what purchase order generation orders for a
// bundle, and what a pick ticket line whose item is a bundle commits and moves.
//
// A bundle (INM:AssemblyType 'B') stands for its components (INASMBLY rows of the bundle, in member
// order, equal members in file order): a member that is not a bundle is needed at the member's
// quantity x the quantities of the rows along the path x the quantity broken down; a member that
// is a bundle is broken down the same way one level deeper. Five levels of rows are followed; a
// bundle met at the fifth level is not broken down. Every occurrence counts.
//
// A ticket line of a bundle (a plain line of a pick ticket) never moves the bundle item: it holds,
// and posting removes, each component for the line's extended quantity, booked to the line's
// destination. The line keeps a source location and area like any line, and every component leaves
// from that location: at the component's default area (INM:Bin) when its default location
// (INM:Location) is that location, else at the line's area (ComponentSource); a place without a
// stock row gets one to carry the commitment, as for any line. The components are broken down again
// from the item files each time (nothing of the break-down is stored). A bundle that cannot be
// broken down whole (no components, a bundle at the fifth level, a component not on file, a
// serialized component whose serial a bundle line cannot name) refuses the line with a message
// naming the bundle.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

// What a break-down needs of an item (found false when it is not on file).
struct BundleItemFacts {
  bool found = false;
  bool bundle = false;  // INM:AssemblyType 'B'
  bool serialized = false;
  bool distributes = false;  // INM:DistributeComponents
  std::string location;      // INM:Location, INM:Bin: the default place
  std::string bin;
  std::string unit;         // INM:Unit
  core::Text<14> costCode;  // INM:CostCode
};

// Why a bundle cannot be broken down whole: the first fault met, and the item it concerns.
struct BundleFault {
  enum Kind { kNone, kNoComponents, kTooDeep, kMissingItem, kSerialized };
  Kind kind = kNone;
  std::string item;  // the empty or too deep bundle, the missing or serialized component
  explicit operator bool() const { return kind != kNone; }
};

// One component of a broken-down bundle, equal items merged in order of first need.
struct BundleComponent {
  std::string item;
  core::Decimal quantity;
};

// Reads component rows and items through managers of its own, each once per breaker (the thread's
// record buffers are left alone); one breaker serves many break-downs.
class BundleBreaker {
 public:
  BundleBreaker();
  BundleBreaker(const BundleBreaker&) = delete;
  BundleBreaker& operator=(const BundleBreaker&) = delete;

  const BundleItemFacts& Item(const std::string& item);
  bool IsBundle(const std::string& item) { return Item(item).bundle; }

  // Calls need(item, quantity) for every stock item `item` stands for, `quantity` of it: the item
  // itself when it is not a bundle (an item not on file needs nothing), else its components as the
  // header says. Goes on past faults; answers the first one met.
  BundleFault Walk(const std::string& item, const core::Decimal& quantity,
                   const std::function<void(const std::string&, const core::Decimal&)>& need);

  // The components of bundle `bundle` for `quantity` of it, equal items merged; the fault when it
  // cannot be broken down whole (then `components` is what could be).
  struct BreakDown {
    std::vector<BundleComponent> components;
    BundleFault fault;
  };
  BreakDown Components(const std::string& bundle, const core::Decimal& quantity);

 private:
  struct Row {
    std::string member;
    core::Decimal quantity;
  };
  const std::vector<Row>& Rows(const std::string& parent);
  void Need(const std::string& item, const core::Decimal& quantity, int level, BundleFault& fault,
            const std::function<void(const std::string&, const core::Decimal&)>& need);

  plrdata::INASMBLYRecord part_;
  data::FileManager parts_;
  plrdata::INMASTERRecord item_;
  data::FileManager items_;
  std::map<std::string, std::vector<Row>, std::less<>> rows_;
  std::map<std::string, BundleItemFacts, std::less<>> facts_;
};

// The refusal of a line of bundle `bundle` for `fault`, naming the bundle:
// "Bundle KIT-1 has no components, so a line of it would move nothing."
std::string BundleFaultMessage(const std::string& bundle, const BundleFault& fault);
// Its title: "Bundle Cannot Be Used".
inline constexpr const char* kBundleFaultTitle = "Bundle Cannot Be Used";

// Whether a line is a plain pick ticket line of a bundle item (not an assembly's component line,
// not an adjustment's line: the caller knows the line commits).
bool IsBundleLine(BundleBreaker& breaker, const TicketLine& line);

// Where a line of a bundle takes component `item` from: the line's source location, at the
// component's default area when the component's default location is that location and its default
// area is not blank, else at the line's source area.
StockPlace ComponentSource(BundleBreaker& breaker, const TicketLine& line, const std::string& item);

// What a committing line holds: its own item at its source (with its serial), or, for a line of a
// bundle, one hold per component at its ComponentSource for the line's extended quantity, without
// a serial. `fault` (when given) receives why a bundle line cannot be broken down.
std::vector<LineHold> LineHolds(BundleBreaker& breaker, const TicketLine& line, BundleFault* fault = nullptr);

// A component of a bundle line that the place it is taken from holds less of than the line takes.
struct ShortComponent {
  StockPlace place;      // the component at its ComponentSource
  core::Decimal needed;  // what the line takes of it there
  core::Decimal onHand;  // INI:Quantity there (0 without a stock row)
};
// The components of a plain pick ticket line of a bundle, for the line's quantity, whose places hold
// less on hand than the line takes there, in component order: what the line form asks about before
// storing the line. None for a line of no bundle, nor for a bundle that cannot be broken down whole
// (the line is refused for that).
std::vector<ShortComponent> ShortComponents(BundleBreaker& breaker, const TicketLine& line);

// Moves a line's holds from what `before` held to what `after` holds (either absent: a new or a
// deleted line), through the stock service. A line of no bundle moves as MoveHold moves it.
StockResult MoveLineHolds(BundleBreaker& breaker, const std::optional<TicketLine>& before,
                          const std::optional<TicketLine>& after, char letter);

// The lines a bundle line books when it is posted (and what the proof listing shows): one per
// component, its quantity taken from its ComponentSource to the line's destination: Location the
// line's to-location and area, Equipment and GL Account the line's; a Job the line's job and
// change order with, when the bundle distributes its components, the component's own default cost
// code when it has one, else the line's. Each keeps the line's kind and ticket, no serial and no
// id. `fault` is set when the bundle cannot be broken down whole (then nothing should be booked).
struct BundleBooking {
  std::vector<TicketLine> lines;
  BundleFault fault;
};
BundleBooking BookBundleLine(BundleBreaker& breaker, const TicketLine& line);

}  // namespace plr::in::domain
