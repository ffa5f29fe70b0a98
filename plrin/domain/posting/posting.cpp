#include "plrin/domain/posting/posting.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/batches/ticket_files.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/stock/stock_service.h"
#include "suite/plrdata/globals.h"

namespace plr::in::posting {

namespace pd = plr::plrdata;
using batches::Check;
using batches::Fail;
using batches::StepFailure;
using batches::TicketSet;
using core::Decimal;
using data::Status;

namespace {

std::function<void(std::uint32_t)>& Hook() {
  static std::function<void(std::uint32_t)> hook;
  return hook;
}

Decimal FromDouble(double v) {
  return Decimal::FromDouble(v, 4);
}
void SetUnit(double& field, const Decimal& v) {
  field = v.ToDouble();
}
template <int D, int P>
void SetUnit(core::Dec<D, P>& field, const Decimal& v) {
  field = v;
}
Decimal UnitOf(double v) {
  return FromDouble(v);
}
template <int D, int P>
Decimal UnitOf(const core::Dec<D, P>& v) {
  return v.value();
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

struct Context {
  const TicketSet* set = &domain::FirstTicketSet();
  domain::CostingMethod method = domain::CostingMethod::kFifo;
  bool commits = true;  // pick ticket lines hold commitments; adjustment lines do not
  core::Date date;
  std::uint16_t period = 0;
  std::string periodText;
  std::uint32_t glTrans = 0;
  int lines = 0;
};

// --- stock ---

void FetchItem(const std::string& item) {
  pd::Access.INMASTER.Clear();
  pd::INM.ItemID = item;
  Check(pd::Access.INMASTER.TryFetch("KeyItemID"), "Getting INMaster (" + item + ")");
}

// On hand at a place and on the item; the stock row is created when there is none.
void MoveOnHand(const std::string& item, const std::string& loc, const std::string& bin, const Decimal& delta) {
  auto& stock = pd::Access.INITEM;
  stock.Clear();
  pd::INI.ItemID = item;
  pd::INI.LocationID = loc;
  pd::INI.BinID = bin;
  const Status s = stock.TryFetch("KeyItemLocBin");
  if (s == Status::kOk) {
    pd::INI.Quantity = pd::INI.Quantity.value() + delta;
    Check(stock.TryUpdate(), "Saving INItem");
  } else if (s == Status::kNotFound) {
    stock.Clear();
    pd::INI.ItemID = item;
    pd::INI.LocationID = loc;
    pd::INI.BinID = bin;
    pd::INI.Quantity = delta;
    Check(stock.TryInsert(), "Inserting INItem");
  } else {
    Fail("Getting INItem");
  }
  FetchItem(item);
  pd::INM.OnHand = pd::INM.OnHand.value() + delta;
  Check(pd::Access.INMASTER.TryUpdate(), "Saving INMaster");
}

// Takes back the commitment an unposted pick ticket line held at its item, location and area
// (adjustment lines commit nothing).
void ReleaseCommitment(const Context& c, const std::string& item, const std::string& loc, const std::string& bin,
                       const Decimal& qty) {
  if (!c.commits || qty.IsZero() || item.empty()) return;
  const domain::StockResult r = domain::AddCommitment(domain::StockPlace{item, loc, bin}, -qty);
  if (!r.ok()) throw StepFailure{r.error.Message()};
}

// Marks what a removal took from the layers as used.
void UseLayers(const std::vector<domain::LayerTake>& takes) {
  auto& layers = pd::Access.INPURCH;
  for (const domain::LayerTake& t : takes) {
    layers.Clear();
    pd::INPU.PurchaseID = t.purchaseId;
    Check(layers.TryFetch("KeyPurchaseID"), "Getting INPurch");
    pd::INPU.QuantityUsed = pd::INPU.QuantityUsed.value() + t.quantity;
    Check(layers.TryUpdate(), "Saving INPurch");
  }
}

// The open layer of a serial: used up by a removal, or moved by a transfer. Answers its cost.
Decimal UseSerialLayer(const std::string& item, std::uint32_t serial, std::uint32_t detailId, bool transfer,
                       const std::string& toLoc, const std::string& toBin) {
  auto& layers = pd::Access.INPURCH;
  layers.Clear();
  pd::INPU.ItemID = item;
  layers.SetPrefix("KeyItemID", 1);
  std::uint32_t found = 0;
  while (layers.TryNext() == Status::kOk) {
    if (pd::INPU.SerialNo == serial && pd::INPU.QuantityUsed.value() < pd::INPU.Quantity.value()) {
      found = pd::INPU.PurchaseID;
      break;
    }
  }
  if (found == 0) {
    throw StepFailure{"The serial number " + std::to_string(serial) + " of item " + item + " is not in stock."};
  }
  layers.Clear();
  pd::INPU.PurchaseID = found;
  Check(layers.TryFetch("KeyPurchaseID"), "Getting INPurch");
  pd::INPU.QuantityReserved = 0;
  pd::INPU.Status = "";
  if (transfer) {
    pd::INPU.LocationID = toLoc;
    pd::INPU.BinID = toBin;
    pd::INPU.DetailID = 0;
  } else {
    pd::INPU.QuantityUsed = pd::INPU.Quantity.value();
    pd::INPU.DetailID = detailId;
  }
  Check(layers.TryUpdate(), "Saving INPurch");
  return FromDouble(pd::INPU.UnitCost);
}

void AddLayer(const Context& c, const std::string& item, const std::string& loc, const std::string& bin,
              const Decimal& qty, const Decimal& unit, std::uint32_t serial) {
  auto& layers = pd::Access.INPURCH;
  layers.Clear();
  pd::INPU.ItemID = item;
  pd::INPU.Date = c.date;
  pd::INPU.Quantity = qty;
  pd::INPU.UnitCost = unit.ToDouble();
  pd::INPU.PurchaseCost = unit;
  pd::INPU.SerialNo = serial;
  pd::INPU.LocationID = loc;
  pd::INPU.BinID = bin;
  Check(layers.TryInsert(), "Inserting INPurch");
}

// Last cost := unit; average cost over the item's open layers.
void UpdateCosts(const std::string& item, const Decimal& unit) {
  auto& layers = pd::Access.INPURCH;
  Decimal qty = 0;
  Decimal value = 0;
  layers.Clear();
  pd::INPU.ItemID = item;
  layers.SetPrefix("KeyItemID", 1);
  while (layers.TryNext() == Status::kOk) {
    const Decimal open = pd::INPU.Quantity.value() - pd::INPU.QuantityUsed.value();
    if (open <= Decimal(0)) continue;
    qty += open;
    value += open * FromDouble(pd::INPU.UnitCost);
  }
  FetchItem(item);
  pd::INM.LastCost = unit;
  if (qty > Decimal(0)) pd::INM.AverageCost = (value / qty).Round(4).ToDouble();
  Check(pd::Access.INMASTER.TryUpdate(), "Saving INMaster");
}

struct Valued {
  Decimal unit;
  Decimal value;
};

Decimal Round4(const Decimal& d) {
  return d.Round(4);
}

// A removal of `qty` at a place, valued by the company's costing method; F and L use up the layers
// they value, S, A and C use up layers oldest first.
Valued Removal(const Context& c, const std::string& item, const std::string& loc, const std::string& bin,
               const Decimal& qty, std::uint32_t serial, std::uint32_t detailId) {
  Valued v;
  if (serial != 0) {
    v.unit = UseSerialLayer(item, serial, detailId, false, {}, {});
    v.value = Round4(v.unit * qty);
  } else {
    const std::vector<domain::CostLayer> layers = domain::LoadCostLayers(item);
    const domain::ItemCosts costs = domain::LoadItemCosts(item);
    const domain::RemovalValue valued = domain::ValueRemoval(c.method, layers, qty, costs);
    if (c.method == domain::CostingMethod::kFifo || c.method == domain::CostingMethod::kLifo) {
      UseLayers(valued.takes);
    } else {
      UseLayers(domain::ValueRemoval(domain::CostingMethod::kFifo, layers, qty, costs).takes);
    }
    v.unit = valued.UnitCost();
    v.value = Round4(valued.cost);
  }
  MoveOnHand(item, loc, bin, -qty);
  return v;
}

// A transfer between places; the value travels with the stock.
Valued Transfer(const Context& c, const std::string& item, const std::string& fromLoc, const std::string& fromBin,
                const std::string& toLoc, const std::string& toBin, const Decimal& qty, std::uint32_t serial,
                std::uint32_t detailId) {
  Valued v;
  if (serial != 0) {
    v.unit = UseSerialLayer(item, serial, detailId, true, toLoc, toBin);
    v.value = Round4(v.unit * qty);
    MoveOnHand(item, fromLoc, fromBin, -qty);
  } else {
    v = Removal(c, item, fromLoc, fromBin, qty, 0, detailId);
    AddLayer(c, item, toLoc, toBin, qty, v.unit, 0);
  }
  MoveOnHand(item, toLoc, toBin, qty);
  return v;
}

Valued Addition(const Context& c, const std::string& item, const std::string& loc, const std::string& bin,
                const Decimal& qty, const Decimal& unit, std::uint32_t serial) {
  Valued v{Round4(unit), Round4(unit * qty)};
  AddLayer(c, item, loc, bin, qty, v.unit, serial);
  MoveOnHand(item, loc, bin, qty);
  UpdateCosts(item, v.unit);
  return v;
}

// --- lines ---

template <class Line>
void WriteValued(data::FileManager& lines, Line& line, std::uint32_t detailId, const Valued& v, const Context& c,
                 const char* source) {
  lines.Clear();
  line.DetailID = detailId;
  Check(lines.TryFetch("KeyDetailID"), "Getting " + lines.Label());
  SetUnit(line.UnitCost, v.unit);
  line.NetSalesPrice = v.value;
  line.CostOfGoodsSold = v.value;
  line.GLTransID = c.glTrans;
  if (line.Source.IsBlank()) line.Source = source;
  Check(lines.TryUpdate(), "Saving " + lines.Label());
}

template <class Line>
std::vector<Line> ReadLines(data::FileManager& lines, Line& line, const char* key, std::uint32_t value) {
  std::vector<Line> out;
  batches::ForEachLine(lines, line, key, value, [&] { out.push_back(line); });
  return out;
}

void LineDone(Context& c, std::uint32_t detailId) {
  ++c.lines;
  if (Hook()) Hook()(detailId);
}

// Posts the direct lines of a ticket (pick ticket lines or an adjustment's line).
template <class Line>
void PostDirectLines(Context& c, data::FileManager& lines, Line& line, const std::vector<Line>& direct,
                     const char* source) {
  for (const Line& l : direct) {
    const std::string item = l.ItemID.str();
    if (item.empty()) continue;
    const std::string type = l.Type.str();
    const Decimal qty = l.Quantity.value();
    Valued v;
    if (type == "Add") {
      v = Addition(c, item, l.LocationTo.str(), l.BinTo.str(), qty, UnitOf(l.UnitCost), l.SerialID);
    } else if (type == "Location") {
      v = Transfer(c, item, l.LocationFrom.str(), l.BinFrom.str(), l.LocationTo.str(), l.BinTo.str(), qty,
                   l.SerialID, l.DetailID);
    } else {
      v = Removal(c, item, l.LocationFrom.str(), l.BinFrom.str(), qty, l.SerialID, l.DetailID);
    }
    ReleaseCommitment(c, item, l.LocationFrom.str(), l.BinFrom.str(), l.ExtQuantity.value());
    WriteValued(lines, line, l.DetailID, v, c, source);
    LineDone(c, l.DetailID);
  }
}

// A history line of source "INV" on the ticket for a movement of an assembly build.
template <class Line>
void WriteHistory(data::FileManager& lines, Line& line, const Context& c, std::uint32_t ticketId, const char* type,
                  const std::string& item, const std::string& fromLoc, const std::string& fromBin,
                  const std::string& toLoc, const std::string& toBin, const Decimal& qty, const Valued& v,
                  std::uint32_t serial) {
  lines.Clear();
  line.TicketID = ticketId;
  line.Type = type;
  line.ItemID = item;
  line.LocationFrom = fromLoc;
  line.BinFrom = fromBin;
  line.LocationTo = toLoc;
  line.BinTo = toBin;
  line.Quantity = qty;
  line.ExtQuantity = qty;
  SetUnit(line.UnitCost, v.unit);
  line.NetSalesPrice = v.value;
  line.CostOfGoodsSold = v.value;
  line.SerialID = serial;
  line.Source = "INV";
  line.GLTransID = c.glTrans;
  line.Filled = 1;
  Check(lines.TryInsert(), "Inserting " + lines.Label());
}

// Builds the assemblies of an "assemblies to be created" ticket.
template <class Line>
void PostAssemblies(Context& c, data::FileManager& lines, Line& line, std::uint32_t ticketId) {
  batches::TicketFiles f = batches::Files(*c.set);
  std::vector<pd::INASHDRecord> assemblies;
  batches::ForEachAssembly(f, ticketId, [&] { assemblies.push_back(f.assembly); });
  for (const pd::INASHDRecord& a : assemblies) {
    Decimal total = 0;
    for (const Line& l : ReadLines(lines, line, "KeyAssemblyID", a.RecordID)) {
      const std::string item = l.ItemID.str();
      if (item.empty()) continue;
      const Decimal qty = l.ExtQuantity.value();
      const Valued v = Removal(c, item, l.LocationFrom.str(), l.BinFrom.str(), qty, l.SerialID, l.DetailID);
      total += v.value;
      ReleaseCommitment(c, item, l.LocationFrom.str(), l.BinFrom.str(), qty);
      WriteValued(lines, line, l.DetailID, v, c, "INV");
      WriteHistory(lines, line, c, ticketId, "Remove", item, l.LocationFrom.str(), l.BinFrom.str(), {}, {}, qty, v,
                   l.SerialID);
      LineDone(c, l.DetailID);
    }
    const Decimal qty = a.Quantity.value();
    if (a.ItemID.IsBlank() || qty <= Decimal(0)) continue;
    const Decimal unit = Round4(total / qty);
    const Valued v = Addition(c, a.ItemID.str(), a.Location.str(), a.Bin.str(), qty, unit, a.SerialID);
    WriteHistory(lines, line, c, ticketId, "Add", a.ItemID.str(), {}, {}, a.Location.str(), a.Bin.str(), qty, v,
                 a.SerialID);
  }
}

void FindPeriod(Context& c) {
  const core::Ymd d = core::SplitDate(c.date);
  c.periodText = Two(d.month) + "/" + Two(d.year);
  auto& fiscal = pd::Access.GLFISCAL;
  fiscal.Clear();
  fiscal.SetOrder("KeyFiscalPeriodDown");
  while (fiscal.TryNext() == Status::kOk) {
    if (pd::GLF.PeriodText == core::Text<5>(c.periodText)) {
      c.period = pd::GLF.FiscalPeriod;
      return;
    }
  }
  throw StepFailure{"There is no fiscal period for " + c.periodText + "."};
}

std::uint32_t NextJournal() {
  auto& trans = pd::Access.GLTRANS;
  trans.Clear();
  if (trans.TryLast("KeyJournalNo") != Status::kOk) return 1;
  return static_cast<std::uint32_t>(pd::GLT.JournalNo.value().ToDouble()) + 1;
}

std::vector<std::uint32_t> TicketsToPost(const TicketSet& set, const siblings::PostingRequest& r) {
  std::vector<std::uint32_t> ids;
  auto take = [&](std::uint16_t batch) {
    const std::vector<std::uint32_t> held = batches::UnpostedTicketIds(set, batch);
    ids.insert(ids.end(), held.begin(), held.end());
  };
  if (r.type == pd::kPostAdjustments) {
    take(pd::kAdjustmentBatchID);
  } else {
    for (std::int32_t b : r.batches) {
      if (b > 0 && b < pd::kAdjustmentBatchID) take(static_cast<std::uint16_t>(b));
    }
  }
  return ids;
}

void PostTicket(Context& c, std::uint32_t ticketId, std::uint32_t journal, const char* source) {
  batches::TicketFiles f = batches::Files(*c.set);
  batches::FetchTicket(f, ticketId);
  const bool assemblies = f.header.Type == core::Text<1>("A");
  auto& trans = pd::Access.GLTRANS;
  trans.Clear();
  pd::GLT.FiscalPeriod = static_cast<int>(c.period);
  pd::GLT.PeriodText = c.periodText;
  pd::GLT.JournalNo = static_cast<long long>(journal);
  Check(trans.TryInsert(), "Inserting GLTrans");
  c.glTrans = pd::GLT.RecordID;
  batches::WithLines(*c.set, [&](data::FileManager& lines, auto& line) {
    // The ticket's own lines are read first: the history lines of its assembly builds join it.
    const auto direct = ReadLines(lines, line, "KeyTicketID", ticketId);
    if (assemblies) PostAssemblies(c, lines, line, ticketId);
    PostDirectLines(c, lines, line, direct, source);
  });
  batches::FetchTicket(f, ticketId);
  f.header.Posted = 1;
  f.header.FiscalPeriod = c.period;
  f.header.PeriodText = c.periodText;
  if (f.header.Date.IsNone()) f.header.Date = c.date;
  Check(f.headers.TryUpdate(), std::string("Saving ") + f.headerLabel);
}

}  // namespace

void SetLineHook(std::function<void(std::uint32_t detailId)> hook) {
  Hook() = std::move(hook);
}

siblings::PostingResult Post(const siblings::PostingRequest& request) {
  siblings::PostingResult result;
  if (request.type != pd::kPostPickTickets && request.type != pd::kPostAdjustments) {
    result.ok = false;
    result.message = "Unknown posting type " + std::to_string(request.type) + ".";
    return result;
  }
  Context c;
  c.set = request.set == siblings::PostingSet::kFirst ? &domain::FirstTicketSet() : &domain::SecondTicketSet();
  c.date = request.date.IsNone() ? core::Today() : request.date;
  batches::TicketFiles f = batches::Files(*c.set);
  std::vector<data::FileManager*> files = batches::WithLines(*c.set, [&](data::FileManager& lines, auto&) {
    return std::vector<data::FileManager*>{&f.headers,           &lines,           &f.assemblies,
                                           &pd::Access.INITEM,   &pd::Access.INPURCH, &pd::Access.INMASTER,
                                           &pd::Access.GLTRANS,  &pd::Access.INBATCH};
  });
  data::Transaction tx(files, data::Company::BusyTimeout());
  if (!tx.Started()) {
    result.ok = false;
    result.message = data::LastError().Message();
    return result;
  }
  try {
    pd::Access.SYSTEMS.Clear();
    pd::Access.SYSTEMS.SetFileOrder();
    if (pd::Access.SYSTEMS.TryNext() == Status::kOk && !pd::SYS.CostingMethod.IsBlank()) {
      const auto method = domain::CostingMethodFromLetter(pd::SYS.CostingMethod.str()[0]);
      if (!method) throw StepFailure{"The costing method \"" + pd::SYS.CostingMethod.str() + "\" is not known."};
      c.method = *method;
    }
    c.commits = request.type == pd::kPostPickTickets;
    const std::vector<std::uint32_t> tickets = TicketsToPost(*c.set, request);
    if (tickets.empty()) {
      result.message = request.type == pd::kPostAdjustments ? "There are no unposted adjustments to post."
                                                            : "The tagged batches hold no unposted pick tickets.";
      return result;
    }
    FindPeriod(c);
    std::uint32_t journal = NextJournal();
    const char* source = request.type == pd::kPostAdjustments ? "INV" : "TIK";
    for (std::uint32_t id : tickets) {
      PostTicket(c, id, journal++, source);
      ++result.tickets;
    }
    if (request.type == pd::kPostPickTickets) {
      for (std::int32_t b : request.batches) {
        pd::Access.INBATCH.Clear();
        pd::INB.BatchID = static_cast<std::uint16_t>(b);
        if (pd::Access.INBATCH.TryFetch("KeyBatchID") != Status::kOk) continue;
        pd::INB.DateLastPosting = c.date;
        Check(pd::Access.INBATCH.TryUpdate(), "Saving INBatch");
      }
    }
  } catch (const StepFailure& failure) {
    tx.Rollback();
    result = {};
    result.ok = false;
    result.message = failure.message;
    return result;
  } catch (const core::DecimalOverflow& overflow) {
    tx.Rollback();
    result = {};
    result.ok = false;
    result.message = std::string("A value is too large to post: ") + overflow.what();
    return result;
  }
  if (tx.Commit() != Status::kOk) {
    result = {};
    result.ok = false;
    result.message = data::LastError().Message();
    return result;
  }
  result.lines = c.lines;
  return result;
}

}  // namespace plr::in::posting
