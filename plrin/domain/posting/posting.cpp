#include "plrin/domain/posting/posting.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::posting {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;
using domain::TicketLine;
using PostingLine = domain::TicketFiles::PostingLine;

namespace {

// Most tickets read at once: their lines stay held by the connection until they are written.
constexpr std::size_t kRunTickets = 32;

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

// What a movement books (the line's unit cost and value) and, for a removal, the value of the
// layers it used: what a transfer or a build hands on to the stock it makes.
struct Valued {
  Decimal unit;
  Decimal value;
  Decimal layerValue;
  std::vector<domain::LayerTake> takes;
};

// An item as the posting has left it so far: its layers and costs are read once per posting and
// kept up to date here; the item row is written once, at the end, with what changed.
struct ItemState {
  std::vector<domain::CostLayer> layers;  // every layer of the item, as posted so far
  std::vector<std::int64_t> rows;         // the storage row of each layer
  std::vector<std::uint32_t> age;         // the layers oldest first (domain::AgeOrder), kept as layers come
  std::set<std::size_t> usedChanged;      // layers whose used quantity is still to be written
  domain::ItemCosts costs;
  std::int64_t row = 0;  // the INMASTER row
  Decimal onHand;        // added to INM:OnHand
  bool costsChanged = false;
  bool distributes = false;  // INM:DistributeComponents: a bundle's job components take their own cost codes
  bool serialized = false;   // INM:Serialized: every removal names its serial
  bool bundle = false;       // INM:AssemblyType 'B': a ticket line of it moves its components
  core::Text<14> costCode;   // INM:CostCode, the item's default cost code
  // The place the item's last removal moved (Poster::moves_'s entry): the next removal from the
  // same place adds to it without looking it up.
  std::pair<Decimal, Decimal>* lastMove = nullptr;
  std::string lastLocation, lastBin;
};

// The posting of one request over files of its own (the thread's record buffers are left alone).
// Every step answers false with `failure_` set at the first error; Run rolls everything back then.
class Poster {
 public:
  explicit Poster(const siblings::PostingRequest& request)
      : request_(request),
        set_(request.set == siblings::PostingSet::kFirst ? domain::FirstTicketSet()
                                                         : domain::SecondTicketSet()),
        tickets_(set_) {}

  siblings::PostingResult Run();

 private:
  bool Fail(std::string message) {
    failure_ = std::move(message);
    return false;
  }
  bool FileFailure() { return Fail(data::LastError().Message()); }
  bool Ok(Status s) { return s == Status::kOk || FileFailure(); }
  bool Ok(const domain::StockResult& r) { return r.ok() || Fail(r.error.Message()); }
  // A walk of a file that read to its end (kOk), or the read that stopped it.
  bool ReadAll(Status end) { return end == Status::kOk || FileFailure(); }

  bool ReadMethod();
  bool CheckClaims(const core::Text<3>& user);
  bool TicketsToPost();
  bool FindPeriod();
  bool NextJournal(std::uint32_t& journal);
  bool ReadRun(std::uint32_t first, std::uint32_t last);
  bool PostTicket(const domain::TicketFiles::PostingTicket& ticket, std::uint32_t journal);
  // Fails the posting with the refusal of a line, in the words `why` gives it with the ticket being
  // posted: its header is read here, for a refusal only, and a failure of that read fails the
  // posting with its own cause.
  template <class Why>
  bool Refuse(Why&& why);
  bool PostAssemblies(std::uint32_t ticketId, const std::vector<domain::AssemblyHeader>& assemblies);
  bool PostBundles(std::uint32_t ticketId, const std::vector<domain::AssemblyHeader>& assemblies);
  bool PostDirectLines(std::span<const PostingLine> direct);
  bool PostBundleLine(const PostingLine& l, Valued& v);
  // Writes a line with its value, stored by its id.
  bool WriteValued(TicketLine& line, const Valued& v, const char* source);
  bool WriteHistory(std::uint32_t ticketId, const char* type, const std::string& item,
                    const std::string& fromLoc, const std::string& fromBin, const std::string& toLoc,
                    const std::string& toBin, const Decimal& qty, const Valued& v, std::uint32_t serial);
  bool WriteHistoryLine(std::uint32_t ticketId, TicketLine line, const Valued& v);
  bool WriteItems();
  void Move(const std::string& item, const std::string& location, const std::string& bin,
            const Decimal& onHand, const Decimal& committed);
  void Move(ItemState& state, const std::string& item, const std::string& location, const std::string& bin,
            const Decimal& onHand, const Decimal& committed);
  std::pair<Decimal, Decimal>& MoveAt(const std::string& item, const std::string& location,
                                      const std::string& bin);
  bool WriteMovements();
  bool WriteLayers();

  ItemState* Item(const std::string& item);
  // Keeps an item's state as read (the posting's from then on).
  ItemState* Keep(const std::string& item, ItemState&& state);
  void TakeItem(ItemState& state);
  bool LoadRunItems();
  bool Removal(const std::string& item, const std::string& loc, const std::string& bin, const Decimal& qty,
               const Decimal& release, std::uint32_t serial, std::uint32_t detailId, Valued& v);
  bool Removal(ItemState& state, const std::string& item, const std::string& loc, const std::string& bin,
               const Decimal& qty, const Decimal& release, std::uint32_t serial, std::uint32_t detailId,
               Valued& v);
  // A transfer of `qty` of `item` (its state) from one place to another.
  struct Transferred {
    const std::string& item;
    const Decimal& qty;
    std::uint32_t serial;
    std::uint32_t detailId;
    const std::string& fromLoc;
    const std::string& fromBin;
    const std::string& toLoc;
    const std::string& toBin;
  };
  bool Transfer(ItemState& state, const Transferred& t, const Decimal& release, Valued& v);
  bool Addition(const std::string& item, const std::string& loc, const std::string& bin, const Decimal& qty,
                const Decimal& value, const Decimal& layerValue, std::uint32_t serial, Valued& v);
  bool Addition(ItemState& state, const std::string& item, const std::string& loc, const std::string& bin,
                const Decimal& qty, const Decimal& value, const Decimal& layerValue, std::uint32_t serial,
                Valued& v);
  bool UseLayers(ItemState& state, const std::vector<domain::LayerTake>& takes, std::uint32_t serial,
                 std::uint32_t detailId);
  bool AddLayer(ItemState& state, const std::string& item, const std::string& loc, const std::string& bin,
                const Decimal& qty, const Decimal& unit, std::uint32_t serial);
  bool ReceiveLayers(ItemState& state, const std::string& item, const std::string& loc,
                     const std::string& bin, const std::vector<domain::LayerTake>& takes);
  bool WriteBatchDates();

  const siblings::PostingRequest& request_;
  const domain::TicketFileSet& set_;
  domain::TicketFiles tickets_;
  pd::INPURCHRecord layer_;
  data::FileManager layers_{pd::INPURCHSchema(), layer_, "INPurch"};
  // What the posting reads of a cost layer (domain::CostLayerOf), and the used quantity it writes.
  const std::vector<std::uint64_t> layerRead_ =
      layers_.FieldBits({"ItemID", "PurchaseID", "Date", "Quantity", "QuantityUsed", "UnitCost", "SerialNo",
                         "Status", "QuantityReserved", "DetailID"});
  const std::vector<std::uint64_t> layerUsed_ = layers_.FieldBits({"QuantityUsed"});
  pd::INMASTERRecord item_;
  data::FileManager items_{pd::INMASTERSchema(), item_, "INMaster"};
  pd::GLTRANSRecord trans_;
  data::FileManager trans_file_{pd::GLTRANSSchema(), trans_, "GLTrans"};
  pd::INBATCHRecord batch_;
  data::FileManager batches_{pd::INBATCHSchema(), batch_, "INBatch"};

  // The unposted tickets of the tagged batches (or the adjustments), as read once.
  std::vector<domain::TicketFiles::PostingTicket> toPost_;
  // The lines and assemblies of the run of tickets being posted (ReadRun), ticket after ticket.
  std::vector<PostingLine> runLines_;
  // Whether the last run held lines that move stock to a destination (additions and transfers): the
  // next run is read with the destinations from the start.
  bool destinations_ = false;
  std::vector<domain::AssemblyHeader> runAssemblies_;
  std::size_t runLine_ = 0, runAssembly_ = 0;  // the first not yet taken

  std::map<std::string, ItemState, std::less<>> states_;
  // The items of states_ by their ids (the map's own keys): every line looks its item up here.
  std::unordered_map<std::string_view, ItemState*> byId_;
  domain::BundleBreaker bundles_;  // the components of bundle lines
  // What the posting moves at each place (item, location, bin): on hand and commitment, summed.
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<Decimal, Decimal>, std::less<>>
      moves_;
  domain::CostingMethod method_ = domain::CostingMethod::kFifo;
  bool commits_ = true;  // pick ticket lines hold commitments; adjustment lines do not
  const char* source_ = "TIK";
  core::Date date_;
  core::Date ticketDate_;       // the ticket's own date (else the posting date): the date of its new layers
  std::uint32_t ticketId_ = 0;  // the ticket being posted
  std::uint16_t period_ = 0;
  std::string periodText_;
  std::uint32_t glTrans_ = 0;
  int lines_ = 0;
  std::string failure_;
};

// --- items and layers ---

ItemState* Poster::Item(const std::string& item) {
  if (auto it = byId_.find(item); it != byId_.end()) return it->second;
  ItemState state;
  items_.Clear();
  item_.ItemID = item;
  const Status s = items_.TryFetch("KeyItemID");
  if (s != Status::kOk) {
    Fail(data::LastError().Message() + " (" + item + ")");
    return nullptr;
  }
  TakeItem(state);
  layers_.Clear();
  layer_.ItemID = item;
  if (layers_.SetPrefix("KeyItemDate", 1) != Status::kOk) {
    FileFailure();
    return nullptr;
  }
  layers_.WalkFields(layerRead_);
  Status walk;
  while ((walk = layers_.TryNext()) == Status::kOk) {
    state.layers.push_back(domain::CostLayerOf(layer_));
    state.rows.push_back(layers_.CurrentRowId());
  }
  // A walk that stops on a failed read would value removals from some of the layers only.
  if (walk != Status::kEndOfFile) {
    FileFailure();
    return nullptr;
  }
  state.age = domain::AgeOrder(state.layers);
  return Keep(item, std::move(state));
}

ItemState* Poster::Keep(const std::string& item, ItemState&& state) {
  auto& [id, kept] = *states_.emplace(item, std::move(state)).first;
  byId_.emplace(id, &kept);
  return &kept;
}

// The item row in the buffer as the posting keeps it.
void Poster::TakeItem(ItemState& state) {
  state.row = items_.CurrentRowId();
  // The REAL costs as stored: no rounding between the item's cost and what a removal books.
  state.costs.standardCost = Decimal::FromDouble(item_.StandardCost);
  state.costs.lastCost = item_.LastCost;
  state.costs.averageCost = Decimal::FromDouble(item_.AverageCost);
  state.distributes = item_.DistributeComponents != 0;
  state.serialized = item_.Serialized != 0;
  state.bundle = item_.AssemblyType == "B";
  state.costCode = item_.CostCode;
}

// Loads the items the run's lines name and the posting has not loaded yet, with their layers, by
// one walk of each file over the span of their ids (a few statements, not two an item). A walk
// gives up after passing as many rows of other items as it may read in vain (few items named
// among many); the items it did not finish are loaded one by one when first used (Item).
bool Poster::LoadRunItems() {
  std::vector<std::string> wanted;
  for (const PostingLine& line : runLines_) {
    const std::string& id = line.item.str();
    if (!id.empty() && byId_.find(id) == byId_.end()) wanted.push_back(id);
  }
  auto before = [](const std::string& a, const std::string& b) { return core::CompareText(a, b) < 0; };
  std::sort(wanted.begin(), wanted.end(), before);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.size() < 2) return true;
  const std::size_t inVain = 4 * wanted.size() + 64;
  auto isWanted = [&](const std::string& id) {
    return std::binary_search(wanted.begin(), wanted.end(), id, before);
  };

  std::map<std::string, ItemState, std::less<>> found;
  items_.Clear();
  item_.ItemID = wanted.front();
  if (items_.SetSpan("KeyItemID", core::Value(wanted.back())) != Status::kOk) return FileFailure();
  // A read that fails here only ends the walk: the items are then read one by one, and a row of
  // another item in the span, which the posting does not use, stops nothing.
  std::size_t others = 0;
  while (others <= inVain && items_.TryNext() == Status::kOk) {
    if (!isWanted(item_.ItemID.str())) {
      ++others;
      continue;
    }
    TakeItem(found[item_.ItemID.str()]);
  }
  if (found.empty()) return true;

  // The layers, item after item in key order: an item's are all read once the walk has passed it.
  layers_.Clear();
  layer_.ItemID = found.begin()->first;
  if (layers_.SetSpan("KeyItemDate", core::Value(found.rbegin()->first)) != Status::kOk) return true;
  layers_.WalkFields(layerRead_);
  others = 0;
  std::string passed;  // the items before this one in key order are read whole
  bool whole = false;  // the walk read to the end of the span
  while (others <= inVain) {
    const Status walk = layers_.TryNext();
    if (walk == Status::kEndOfFile) {
      whole = true;
      break;
    }
    if (walk != Status::kOk) return true;  // nothing of it is kept: each item reads its own layers
    const std::string& id = layer_.ItemID.str();
    if (id != passed) passed = id;
    auto it = found.find(id);
    if (it == found.end()) {
      ++others;
      continue;
    }
    it->second.layers.push_back(domain::CostLayerOf(layer_));
    it->second.rows.push_back(layers_.CurrentRowId());
  }
  for (auto& [id, state] : found) {
    if (!whole && !before(id, passed)) break;  // its layers may go on past where the walk stopped
    state.age = domain::AgeOrder(state.layers);
    Keep(id, std::move(state));
  }
  return true;
}

// Marks what a removal took from the layers as used. The layer of a serial is used up whole, its
// reservation cleared, and it keeps the id of the line that used it (INPU:DetailID) as a trace.
bool Poster::UseLayers(ItemState& state, const std::vector<domain::LayerTake>& takes, std::uint32_t serial,
                       std::uint32_t detailId) {
  for (const domain::LayerTake& t : takes) {
    std::size_t i = 0;
    while (i < state.layers.size() && state.layers[i].purchaseId != t.purchaseId) ++i;
    if (i == state.layers.size()) return Fail("Record Not Found Getting INPurch");
    if (serial == 0) {
      // Written once per layer when every ticket is posted (WriteLayers), stored as the field stores it.
      core::Dec<15, 4> used;
      used = state.layers[i].used + t.quantity;
      state.layers[i].used = used.value();
      state.usedChanged.insert(i);
      continue;
    }
    if (!Ok(layers_.Reget(state.rows[i]))) return false;
    layer_.QuantityUsed = layer_.Quantity;
    layer_.QuantityReserved = 0;
    layer_.Status = "";
    layer_.DetailID = detailId;
    if (!Ok(layers_.TryUpdate())) return false;
    state.layers[i].used = layer_.QuantityUsed.value();
    state.layers[i].reserved = false;
    state.layers[i].heldBy = 0;
  }
  return true;
}

// The used quantities the posting's removals took from layers, one write per layer: a layer that
// many lines take from (the oldest one, under first in first out) is written once, over the row
// the posting read it from (or inserted), its other columns as stored.
bool Poster::WriteLayers() {
  for (auto& [id, state] : states_) {
    for (std::size_t i : state.usedChanged) {
      layer_.QuantityUsed = state.layers[i].used;
      layers_.SetCurrentRowId(state.rows[i]);
      if (!Ok(layers_.TryUpdateFields(layerUsed_))) return false;
    }
    state.usedChanged.clear();
  }
  return true;
}

// A new layer of `qty` at `unit` a unit (the REAL INPU:UnitCost holds value / quantity as near as a
// REAL can), dated with the ticket; INPU:PurchaseCost keeps the unit to its 4 places.
bool Poster::AddLayer(ItemState& state, const std::string& item, const std::string& loc,
                      const std::string& bin, const Decimal& qty, const Decimal& unit, std::uint32_t serial) {
  // A layer holds stock received: nothing received (a quantity of 0 at the field's 4 places) has none.
  if (qty.Round(4).IsZero()) return true;
  layers_.Clear();
  layer_.ItemID = item;
  layer_.Date = ticketDate_;
  layer_.Quantity = qty;
  layer_.UnitCost = unit.ToDouble();
  layer_.PurchaseCost = unit;
  layer_.SerialNo = serial;
  layer_.LocationID = loc;
  layer_.BinID = bin;
  if (!Ok(layers_.TryInsert())) return false;
  state.layers.push_back(domain::CostLayerOf(layer_));
  state.rows.push_back(layers_.CurrentRowId());
  domain::AddToAgeOrder(state.layers, static_cast<std::uint32_t>(state.layers.size() - 1), state.age);
  return true;
}

// The destination of a transfer receives exactly what its source layers gave up: one layer per unit
// cost among the layers taken, holding what was taken at that cost, in the order the source layers
// were received (so first in, first out goes on using the oldest stock first), dated with the
// ticket. The part of the transfer no layer covered brings no layer, as it took none.
bool Poster::ReceiveLayers(ItemState& state, const std::string& item, const std::string& loc,
                           const std::string& bin, const std::vector<domain::LayerTake>& takes) {
  auto age = [&](const domain::LayerTake& t) {
    std::size_t i = 0;
    while (i < state.layers.size() && state.layers[i].purchaseId != t.purchaseId) ++i;
    return std::make_pair(i < state.layers.size() ? state.layers[i].date : core::Date(), t.purchaseId);
  };
  std::vector<domain::LayerTake> ordered = takes;
  std::sort(ordered.begin(), ordered.end(),
            [&](const domain::LayerTake& x, const domain::LayerTake& y) { return age(x) < age(y); });
  std::vector<std::pair<Decimal, Decimal>> byCost;  // unit cost, quantity
  for (const domain::LayerTake& t : ordered) {
    auto it =
        std::find_if(byCost.begin(), byCost.end(), [&](const auto& g) { return g.first == t.unitCost; });
    if (it == byCost.end()) {
      byCost.emplace_back(t.unitCost, t.quantity);
    } else {
      it->second += t.quantity;
    }
  }
  for (const auto& [unit, qty] : byCost) {
    if (!AddLayer(state, item, loc, bin, qty, unit, 0)) return false;
  }
  return true;
}

// --- movements ---

// A removal of `qty` at a place, valued and its layers used by the costing service (the function
// the proof listing values it with): the uncovered part is valued at 0 and uses nothing. A
// serialized item's removal names its serial, whose layer no other line holds. The stock row moves
// once, with the commitment `release` the line held.
bool Poster::Removal(const std::string& item, const std::string& loc, const std::string& bin,
                     const Decimal& qty, const Decimal& release, std::uint32_t serial, std::uint32_t detailId,
                     Valued& v) {
  ItemState* state = Item(item);
  return state != nullptr && Removal(*state, item, loc, bin, qty, release, serial, detailId, v);
}

bool Poster::Removal(ItemState& state, const std::string& item, const std::string& loc,
                     const std::string& bin, const Decimal& qty, const Decimal& release, std::uint32_t serial,
                     std::uint32_t detailId, Valued& v) {
  if (SerialLineRefused(state.serialized, serial, qty)) {
    return Refuse([&](const domain::TicketHeader& ticket) {
      return SerialLineFault(item, state.serialized, serial, qty, ticket);
    });
  }
  domain::RemovalValue valued =
      domain::ValueRemoval(method_, state.layers, state.age, qty, state.costs, serial, detailId);
  if (serial != 0 && valued.takes.empty()) {
    return Fail("The serial number " + std::to_string(serial) + " of item " + item + " is not in stock.");
  }
  if (!UseLayers(state, valued.takes, serial, detailId)) return false;
  Move(state, item, loc, bin, -qty, -release);
  state.onHand -= qty;
  v = {valued.unitCost, valued.cost, valued.layerValue, std::move(valued.takes)};
  return true;
}

// A transfer between places moves value, it neither makes nor destroys any: the line books what the
// costing letter gives a removal (the item's cost under S, A and C), and the destination receives the
// layers its source gave up (ReceiveLayers); a serial's layer moves itself (freed), with its cost.
bool Poster::Transfer(ItemState& state, const Transferred& t, const Decimal& release, Valued& v) {
  const std::string& item = t.item;
  const Decimal& qty = t.qty;
  if (t.serial == 0) {
    if (!Removal(state, item, t.fromLoc, t.fromBin, qty, release, 0, t.detailId, v) ||
        !ReceiveLayers(state, item, t.toLoc, t.toBin, v.takes))
      return false;
    state.onHand += qty;
  } else {
    if (SerialLineRefused(state.serialized, t.serial, qty)) {
      return Refuse([&](const domain::TicketHeader& ticket) {
        return SerialLineFault(item, state.serialized, t.serial, qty, ticket);
      });
    }
    std::size_t i = 0;
    while (i < state.layers.size() &&
           !(state.layers[i].serialNo == t.serial && state.layers[i].Open() > Decimal(0) &&
             (!state.layers[i].reserved || state.layers[i].heldBy == t.detailId))) {
      ++i;
    }
    if (i == state.layers.size()) {
      return Fail("The serial number " + std::to_string(t.serial) + " of item " + item + " is not in stock.");
    }
    if (!Ok(layers_.Reget(state.rows[i]))) return false;
    layer_.QuantityReserved = 0;
    layer_.Status = "";
    layer_.LocationID = t.toLoc;
    layer_.BinID = t.toBin;
    layer_.DetailID = 0;
    if (!Ok(layers_.TryUpdate())) return false;
    state.layers[i].reserved = false;
    state.layers[i].heldBy = 0;
    v.unit = state.layers[i].unitCost;
    v.value = (v.unit * qty).Round(4);
    Move(item, t.fromLoc, t.fromBin, -qty, -release);
  }
  Move(item, t.toLoc, t.toBin, qty, Decimal(0));
  return true;
}

// Stock received gets its own layer worth `layerValue` (value / quantity a unit); the line books
// `value` (an addition: the two are its total value; a build: what its components booked, and the
// value their layers gave up). The item's last cost becomes the booked unit cost and its average cost
// is figured again over its open layers, neither rounded short of its field.
bool Poster::Addition(const std::string& item, const std::string& loc, const std::string& bin,
                      const Decimal& qty, const Decimal& value, const Decimal& layerValue,
                      std::uint32_t serial, Valued& v) {
  ItemState* state = Item(item);
  return state != nullptr && Addition(*state, item, loc, bin, qty, value, layerValue, serial, v);
}

bool Poster::Addition(ItemState& state, const std::string& item, const std::string& loc,
                      const std::string& bin, const Decimal& qty, const Decimal& value,
                      const Decimal& layerValue, std::uint32_t serial, Valued& v) {
  const bool none = qty.IsZero();
  v = {none ? Decimal(0) : value / qty, value.Round(4), layerValue.Round(4), {}};
  if (!AddLayer(state, item, loc, bin, qty, none ? Decimal(0) : layerValue / qty, serial)) return false;
  Move(item, loc, bin, qty, Decimal(0));
  state.onHand += qty;
  state.costs.lastCost = core::Dec<15, 4>(v.unit).value();
  if (const std::optional<Decimal> average = domain::OpenLayersAverage(state.layers, domain::kExactPlaces)) {
    state.costs.averageCost = *average;
  }
  state.costsChanged = true;
  return true;
}

// On hand, and the costs additions changed, written once per item.
bool Poster::WriteItems() {
  for (const auto& [id, state] : states_) {
    if (state.onHand.IsZero() && !state.costsChanged) continue;
    if (!Ok(items_.Reget(state.row))) return false;
    item_.OnHand = item_.OnHand.value() + state.onHand;
    if (state.costsChanged) {
      item_.LastCost = state.costs.lastCost;
      item_.AverageCost = state.costs.averageCost.ToDouble();
    }
    if (!Ok(items_.TryUpdate())) return false;
  }
  return true;
}

// Stock rows are written once per place, when every ticket is posted: a row moved by many lines is
// read and written once instead of once a line. Nothing in the posting reads stock rows, and the
// whole posting is one transaction, so the rows end as if each line had moved them.
void Poster::Move(const std::string& item, const std::string& location, const std::string& bin,
                  const Decimal& onHand, const Decimal& committed) {
  auto& [h, c] = MoveAt(item, location, bin);
  h += onHand;
  c += committed;
}

std::pair<Decimal, Decimal>& Poster::MoveAt(const std::string& item, const std::string& location,
                                            const std::string& bin) {
  auto it = moves_.find(std::tie(item, location, bin));
  if (it == moves_.end())
    it = moves_.emplace(std::make_tuple(item, location, bin), std::pair<Decimal, Decimal>()).first;
  return it->second;
}

void Poster::Move(ItemState& state, const std::string& item, const std::string& location,
                  const std::string& bin, const Decimal& onHand, const Decimal& committed) {
  if (state.lastMove == nullptr || state.lastLocation != location || state.lastBin != bin) {
    state.lastMove = &MoveAt(item, location, bin);
    state.lastLocation = location;
    state.lastBin = bin;
  }
  state.lastMove->first += onHand;
  state.lastMove->second += committed;
}

bool Poster::WriteMovements() {
  for (const auto& [place, move] : moves_) {
    const auto& [item, location, bin] = place;
    if (!Ok(domain::PostMovement({item, location, bin}, move.first, move.second))) return false;
  }
  return true;
}

// --- lines ---

bool Poster::WriteValued(TicketLine& line, const Valued& v, const char* source) {
  line.UnitCost = v.unit.ToDouble();
  line.NetSalesPrice = v.value;
  line.CostOfGoodsSold = v.value;
  line.GLTransID = glTrans_;
  if (line.Source.IsBlank()) line.Source = source;
  return Ok(tickets_.StoreLine(line));
}

// Posts the direct lines of a ticket (pick ticket lines or an adjustment's line), each written over
// the row it was read from with its value.
bool Poster::PostDirectLines(std::span<const PostingLine> direct) {
  for (const PostingLine& l : direct) {
    const std::string& item = l.item.str();
    if (item.empty()) continue;
    // Every kind of line reads its item first: a failed read stops the posting with its message.
    ItemState* state = Item(item);
    if (state == nullptr) return false;
    const std::string& type = l.type.str();
    const Decimal& qty = l.quantity;
    const Decimal release = commits_ ? l.extQuantity : Decimal(0);
    Valued v;
    bool ok = true;
    if (type == "Add") {
      // An addition books its total value, the figure the proof listing shows.
      ok = Addition(*state, item, l.locationTo.str(), l.binTo.str(), qty, l.value, l.value, l.serialId, v);
      if (ok) Move(item, l.locationFrom.str(), l.binFrom.str(), Decimal(0), -release);
    } else if (commits_ && state->bundle) {
      ok = PostBundleLine(l, v);
    } else if (type == "Location") {
      ok = Transfer(*state,
                    {item, qty, l.serialId, l.detailId, l.locationFrom.str(), l.binFrom.str(),
                     l.locationTo.str(), l.binTo.str()},
                    release, v);
    } else {
      ok = Removal(*state, item, l.locationFrom.str(), l.binFrom.str(), qty, release, l.serialId, l.detailId,
                   v);
    }
    if (!ok || !Ok(tickets_.UpdatePostedLine(l.row, v.unit.ToDouble(), v.value, glTrans_,
                                             l.sourceBlank ? source_ : nullptr)))
      return false;
    ++lines_;
  }
  return true;
}

// A pick ticket line of a bundle moves its components, never the bundle (domain::BookBundleLine):
// each is removed from the place the line takes it from (domain::ComponentSource), releasing what
// the line committed there, as any removal or transfer of that item, and written to the ticket as
// a history line; the line books their sum.
bool Poster::PostBundleLine(const PostingLine& l, Valued& v) {
  // The run read the line by the fields posting moves with; it is read whole here.
  const std::optional<TicketLine> whole = tickets_.FetchLine(l.detailId);
  if (!whole) return FileFailure();
  const domain::BundleBooking booking = domain::BookBundleLine(bundles_, *whole);
  if (booking.fault) {
    return Refuse([&](const domain::TicketHeader& ticket) {
      const std::string number = core::Clip(ticket.TicketNumber.str());
      return domain::BundleFaultMessage(l.item.str(), booking.fault) + " (ticket " +
             (number.empty() ? std::to_string(ticket.TicketID) : number) + ")";
    });
  }
  Decimal value, layers;
  for (const TicketLine& c : booking.lines) {
    const std::string& item = c.ItemID.str();
    ItemState* state = Item(item);
    if (state == nullptr) return false;
    const Decimal qty = c.ExtQuantity.value();
    Valued moved;
    bool ok = false;
    if (c.Type.str() == "Location") {
      const Decimal quantity = c.Quantity.value();
      ok = Transfer(*state,
                    {item, quantity, c.SerialID, c.DetailID, c.LocationFrom.str(), c.BinFrom.str(),
                     c.LocationTo.str(), c.BinTo.str()},
                    qty, moved);
    } else {
      ok = Removal(*state, item, c.LocationFrom.str(), c.BinFrom.str(), qty, qty, 0, 0, moved);
    }
    if (!ok || !WriteHistoryLine(l.ticketId, c, moved)) return false;
    value += moved.value;
    layers += moved.layerValue;
  }
  const Decimal& qty = l.extQuantity;
  v = {qty.IsZero() ? Decimal(0) : value / qty, value, layers, {}};
  return true;
}

// A history line of source "INV" on the ticket for a movement of an assembly build.
bool Poster::WriteHistory(std::uint32_t ticketId, const char* type, const std::string& item,
                          const std::string& fromLoc, const std::string& fromBin, const std::string& toLoc,
                          const std::string& toBin, const Decimal& qty, const Valued& v,
                          std::uint32_t serial) {
  TicketLine line;
  line.Type = type;
  line.ItemID = item;
  line.LocationFrom = fromLoc;
  line.BinFrom = fromBin;
  line.LocationTo = toLoc;
  line.BinTo = toBin;
  line.Quantity = qty;
  line.ExtQuantity = qty;
  line.SerialID = serial;
  return WriteHistoryLine(ticketId, line, v);
}

// A movement written to the ticket as a history line of source "INV", with its value: the line's
// item, quantity, places, destination and serial as given.
bool Poster::WriteHistoryLine(std::uint32_t ticketId, TicketLine line, const Valued& v) {
  line.TicketID = ticketId;
  line.DetailID = 0;
  line.AssemblyID = 0;
  line.UnitCost = v.unit.ToDouble();
  line.NetSalesPrice = v.value;
  line.CostOfGoodsSold = v.value;
  line.Source = "INV";
  line.GLTransID = glTrans_;
  line.Filled = 1;
  return Ok(tickets_.StoreLine(line));
}

// Builds the assemblies of an "assemblies to be created" ticket. The components are removals; the
// assembly books what they booked, and its layer holds what their layers gave up (under S, A and C
// the item's costs are booked, but a build, like a transfer, neither makes nor destroys stock value).
bool Poster::PostAssemblies(std::uint32_t ticketId, const std::vector<domain::AssemblyHeader>& assemblies) {
  Status end = Status::kOk;
  for (const domain::AssemblyHeader& a : assemblies) {
    Decimal total = 0;
    Decimal layers = 0;
    std::vector<TicketLine> components = tickets_.LinesOfAssembly(a.RecordID, &end);
    if (!ReadAll(end)) return false;
    for (TicketLine& l : components) {
      const std::string& item = l.ItemID.str();
      if (item.empty()) continue;
      const Decimal qty = l.ExtQuantity.value();
      Valued v;
      if (!Removal(item, l.LocationFrom.str(), l.BinFrom.str(), qty, commits_ ? qty : Decimal(0), l.SerialID,
                   l.DetailID, v) ||
          !WriteValued(l, v, "INV") ||
          !WriteHistory(ticketId, "Remove", item, l.LocationFrom.str(), l.BinFrom.str(), {}, {}, qty, v,
                        l.SerialID)) {
        return false;
      }
      total += v.value;
      layers += v.layerValue;
      ++lines_;
    }
    const Decimal qty = a.Quantity.value();
    if (a.ItemID.IsBlank() || qty <= Decimal(0)) continue;
    Valued v;
    if (!Addition(a.ItemID.str(), a.Location.str(), a.Bin.str(), qty, total, layers, a.SerialID, v) ||
        !WriteHistory(ticketId, "Add", a.ItemID.str(), {}, {}, a.Location.str(), a.Bin.str(), qty, v,
                      a.SerialID)) {
      return false;
    }
  }
  return true;
}

// Posts the bundle headers of a pick ticket: each component line is a removal from its own source,
// valued like any removal and releasing what it committed, booked to the destination the header
// carries (domain::BundleComponentLine, what the proof listing shows) as a history line of the
// ticket. The component line itself keeps its value as an assembly component does.
bool Poster::PostBundles(std::uint32_t ticketId, const std::vector<domain::AssemblyHeader>& assemblies) {
  Status end = Status::kOk;
  for (const domain::AssemblyHeader& a : assemblies) {
    if (!domain::IsBundleHeader(set_, a)) continue;
    std::vector<TicketLine> components = tickets_.LinesOfAssembly(a.RecordID, &end);
    if (!ReadAll(end)) return false;
    if (components.empty()) continue;
    const ItemState* bundle = Item(a.ItemID.str());
    if (bundle == nullptr) return false;
    const bool distributes = bundle->distributes;
    for (TicketLine& l : components) {
      const std::string& item = l.ItemID.str();
      if (item.empty()) continue;
      const Decimal qty = l.ExtQuantity.value();
      const ItemState* own = Item(item);
      if (own == nullptr) return false;
      TicketLine booked = domain::BundleComponentLine(a, l, distributes, own->costCode);
      booked.Quantity = qty;
      Valued v;
      if (!Removal(item, l.LocationFrom.str(), l.BinFrom.str(), qty, commits_ ? qty : Decimal(0), l.SerialID,
                   l.DetailID, v) ||
          !WriteValued(l, v, "INV") || !WriteHistoryLine(ticketId, booked, v)) {
        return false;
      }
      ++lines_;
    }
  }
  return true;
}

// --- tickets ---

// Each posted batch records the posting date. A batch no longer on file has none to record; a read
// that failed is a failure of the posting like any other.
bool Poster::WriteBatchDates() {
  for (std::int32_t b : request_.batches) {
    batches_.Clear();
    batch_.BatchID = static_cast<std::uint16_t>(b);
    const Status s = batches_.TryFetch("KeyBatchID");
    if (s == Status::kNotFound) continue;
    if (!Ok(s)) return false;
    batch_.DateLastPosting = date_;
    if (!Ok(batches_.TryUpdate())) return false;
  }
  return true;
}

bool Poster::ReadMethod() {
  const char letter = domain::CompanyCostingLetter();
  const std::optional<domain::CostingMethod> method = domain::CompanyCostingMethod(letter);
  if (!method) return Fail(std::string("The costing method \"") + letter + "\" is not known.");
  method_ = *method;
  return true;
}

// The tagged batches are claimed by the posting user (tagging takes the claim). Read again inside the
// posting's transaction, so no other station changes them before the commit: a batch whose claim
// was released or taken over meanwhile stops the posting.
bool Poster::CheckClaims(const core::Text<3>& user) {
  for (std::int32_t b : request_.batches) {
    if (b <= 0 || b >= pd::kAdjustmentBatchID) continue;
    batches_.Clear();
    batch_.BatchID = static_cast<std::uint16_t>(b);
    const Status s = batches_.TryFetch("KeyBatchID");
    if (s == Status::kNotFound) continue;
    if (!Ok(s)) return false;
    const std::string id = std::to_string(b);
    if (batch_.InUseUserID.IsBlank()) {
      return Fail("Your claim on batch " + id + " was released. Tag the batch again to post it.");
    }
    if (!(batch_.InUseUserID == user)) {
      return Fail("Batch " + id + " was taken over by " + batch_.InUseUserID.str() + ".");
    }
  }
  return true;
}

bool Poster::TicketsToPost() {
  auto take = [&](std::uint16_t batch) { return Ok(tickets_.UnpostedTickets(batch, toPost_)); };
  if (request_.type == pd::kPostAdjustments) return take(pd::kAdjustmentBatchID);
  for (std::int32_t b : request_.batches) {
    if (b > 0 && b < pd::kAdjustmentBatchID && !take(static_cast<std::uint16_t>(b))) return false;
  }
  return true;
}

bool Poster::FindPeriod() {
  const core::Ymd d = core::SplitDate(date_);
  periodText_ = Two(d.month) + "/" + Two(d.year);
  pd::GLFISCALRecord fiscal;
  data::FileManager file(pd::GLFISCALSchema(), fiscal, "GLFiscal");
  Status s = file.SetOrder("KeyFiscalPeriodDown");
  while (s == Status::kOk && (s = file.TryNext()) == Status::kOk) {
    if (fiscal.PeriodText == core::Text<5>(periodText_)) {
      period_ = fiscal.FiscalPeriod;
      return true;
    }
  }
  if (s != Status::kEndOfFile) return FileFailure();
  return Fail("There is no fiscal period for " + periodText_ + ".");
}

bool Poster::NextJournal(std::uint32_t& journal) {
  trans_file_.Clear();
  journal = 1;
  const Status s = trans_file_.TryLast("KeyJournalNo");
  if (s == Status::kOk) {
    journal = static_cast<std::uint32_t>(trans_.JournalNo.value().ToDouble()) + 1;
  } else if (s != Status::kEndOfFile && s != Status::kNotFound) {
    return FileFailure();  // not a first journal number but a failed read
  }
  return true;
}

// Whether posting a line moves stock to a destination it names (an addition or a transfer).
bool HasDestination(const PostingLine& l) {
  const std::string& type = l.type.str();
  return type == "Add" || type == "Location";
}

bool Poster::ReadRun(std::uint32_t first, std::uint32_t last) {
  Status end = Status::kOk;
  tickets_.LinesOfTickets(first, last, destinations_, runLines_, &end);
  runLine_ = 0;
  if (!ReadAll(end)) return false;
  // Most runs hold only removals, which need no destination: their lines are read without one, and
  // a run that holds additions or transfers is read again with them (as is the next run, at once).
  const bool needed = std::any_of(runLines_.begin(), runLines_.end(), HasDestination);
  if (needed && !destinations_) {
    tickets_.LinesOfTickets(first, last, true, runLines_, &end);
    if (!ReadAll(end)) return false;
  }
  destinations_ = needed;
  runAssemblies_ = tickets_.AssembliesOfTickets(first, last, &end);
  runAssembly_ = 0;
  return ReadAll(end) && LoadRunItems();
}

template <class Why>
bool Poster::Refuse(Why&& why) {
  tickets_.Headers().Clear();
  if (!Ok(tickets_.FetchHeader(ticketId_))) return false;
  return Fail(why(tickets_.header()));
}

bool Poster::PostTicket(const domain::TicketFiles::PostingTicket& ticket, std::uint32_t journal) {
  const std::uint32_t ticketId = ticket.ticketId;
  ticketId_ = ticketId;
  const bool assemblies = ticket.assemblies;
  ticketDate_ = ticket.date.IsNone() ? date_ : ticket.date;
  trans_file_.Clear();
  trans_.FiscalPeriod = static_cast<int>(period_);
  trans_.PeriodText = periodText_;
  trans_.JournalNo = static_cast<long long>(journal);
  if (!Ok(trans_file_.TryInsert())) return false;
  glTrans_ = trans_.RecordID;
  // The ticket's own lines were read with its run, before its assembly builds add history lines.
  while (runLine_ < runLines_.size() && runLines_[runLine_].ticketId < ticketId) ++runLine_;
  const std::size_t first = runLine_;
  while (runLine_ < runLines_.size() && runLines_[runLine_].ticketId == ticketId) ++runLine_;
  const std::span<const PostingLine> direct(runLines_.data() + first, runLine_ - first);
  std::vector<domain::AssemblyHeader> ofTicket;
  while (runAssembly_ < runAssemblies_.size() && runAssemblies_[runAssembly_].TicketID <= ticketId) {
    if (runAssemblies_[runAssembly_].TicketID == ticketId) ofTicket.push_back(runAssemblies_[runAssembly_]);
    ++runAssembly_;
  }
  if (assemblies && !PostAssemblies(ticketId, ofTicket)) return false;
  if (!PostDirectLines(direct)) return false;
  if (!assemblies && !PostBundles(ticketId, ofTicket)) return false;
  // Marked posted over the row read with the batch's tickets (nothing of the posting changes it),
  // dated with the posting when it had no date.
  return Ok(tickets_.UpdatePostedHeader(ticket.row, period_, periodText_,
                                        ticket.date.IsNone() ? date_ : core::Date()));
}

siblings::PostingResult Poster::Run() {
  siblings::PostingResult result;
  auto failed = [&](std::string message) {
    result = {};
    result.ok = false;
    result.message = std::move(message);
    return result;
  };
  if (request_.type != pd::kPostPickTickets && request_.type != pd::kPostAdjustments) {
    return failed("Unknown posting type " + std::to_string(request_.type) + ".");
  }
  date_ = request_.date.IsNone() ? core::Today() : request_.date;
  commits_ = request_.type == pd::kPostPickTickets;
  source_ = request_.type == pd::kPostAdjustments ? "INV" : "TIK";
  // A posting runs on a file whose check, begun at its open, has read every page: damage found there
  // refuses it (the transaction below does not start) before anything is posted.
  data::Company::WaitForCheck();
  data::Transaction tx(
      {tickets_.Headers(), tickets_.Lines(), tickets_.Assemblies(), layers_, items_, trans_file_, batches_},
      data::Company::BusyTimeout());
  if (!tx.Started()) return failed(data::LastError().Message());
  const core::Text<3> user = request_.user.empty() ? pd::USERID : core::Text<3>(request_.user);
  bool ok = false;
  try {
    ok = ReadMethod() && (!commits_ || CheckClaims(user)) && TicketsToPost();
    if (ok && toPost_.empty()) {
      result.message = request_.type == pd::kPostAdjustments
                           ? "There are no unposted adjustments to post."
                           : "The tagged batches hold no unposted pick tickets.";
      return result;
    }
    std::uint32_t journal = 0;
    ok = ok && FindPeriod() && NextJournal(journal);
    auto id = [&](std::size_t i) { return toPost_[i].ticketId; };
    for (std::size_t i = 0; ok && i < toPost_.size();) {
      // A run of consecutive ticket ids is read by one walk of each file (a few statements), not
      // two statements a ticket.
      std::size_t end = i + 1;
      while (end < toPost_.size() && end - i < kRunTickets && id(end) == id(end - 1) + 1) ++end;
      ok = ReadRun(id(i), id(end - 1));
      for (; ok && i < end; ++i) {
        ok = PostTicket(toPost_[i], journal++);
        if (ok) ++result.tickets;
      }
    }
    ok = ok && WriteLayers() && WriteMovements() && WriteItems() && (!commits_ || WriteBatchDates());
  } catch (const core::DecimalOverflow& overflow) {
    tx.Rollback();
    return failed(std::string("A value is too large to post: ") + overflow.what());
  }
  if (!ok) {
    tx.Rollback();
    return failed(failure_);
  }
  if (tx.Commit() != Status::kOk) return failed(data::LastError().Message());
  result.lines = lines_;
  return result;
}

}  // namespace

namespace {

// The ticket a refused line is on, as its messages name it: an adjustment by its description, a ticket
// by its number (its id while it has none).
std::string TicketWhere(const domain::TicketHeader& ticket) {
  if (ticket.BatchID == pd::kAdjustmentBatchID)
    return "the adjustment \"" + core::Clip(ticket.Description.str()) + "\"";
  const std::string number = core::Clip(ticket.TicketNumber.str());
  return "ticket " + (number.empty() ? std::to_string(ticket.TicketID) : number);
}

}  // namespace

std::string MissingSerialMessage(const std::string& item, const domain::TicketHeader& ticket) {
  return "Pick a serial number for " + core::Clip(item) + " on " + TicketWhere(ticket) + " before posting.";
}

bool SerialLineRefused(bool serialized, std::uint32_t serial, const core::Decimal& quantity) {
  return serial == 0 ? serialized : quantity > core::Decimal(1);
}

std::string SerialLineFault(const std::string& item, bool serialized, std::uint32_t serial,
                            const core::Decimal& quantity, const domain::TicketHeader& ticket) {
  if (!SerialLineRefused(serialized, serial, quantity)) return {};
  if (serial == 0) return MissingSerialMessage(item, ticket);
  // Short enough for the proof listing's error line with a 25-character item and a 10-digit ticket.
  return "A serial number is one unit: " + core::Clip(item) + " on " + TicketWhere(ticket) + " moves " +
         quantity.ToText() + ". Enter one line per unit.";
}

siblings::PostingResult Post(const siblings::PostingRequest& request) {
  Poster poster(request);
  return poster.Run();
}

}  // namespace plr::in::posting
