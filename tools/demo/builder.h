// The demo company builder: writes the company into the current (freshly created) company database.
//
// It keeps the stock in memory while it runs: one cell per item, location and area with its quantity
// on hand, its committed quantity and its cost layers. Opening stock is taken over from the previous
// system as cost layers on the conversion date, each written as a posted "Opening balance"
// adjustment line; then about two years of posted documents move it
// (vendor receipts, pick tickets to jobs, equipment, ledger accounts and trucks, receivables and cash
// sales, adjustments), each line consuming its layers first in, first out; unposted tickets commit
// stock and reserve serial numbers last. The stock rows, cost layers and item totals written at the
// end are therefore exactly what the posted history left and what the unposted lines hold.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/domain/costing/costing.h"
#include "tools/demo/catalog.h"
#include "tools/demo/demo.h"
#include "tools/demo/random.h"

namespace plr::demo::detail {

// Inserts rows in transactions of a bounded size and counts them per file.
class RowWriter {
 public:
  RowWriter();
  ~RowWriter();
  void Insert(data::FileManager& file);
  // Makes everything written so far permanent.
  void Commit();
  const std::map<std::string, std::int64_t>& Rows() const { return rows_; }

 private:
  void Begin();
  std::optional<data::Transaction> tx_;
  std::size_t pending_ = 0;
  std::map<std::string, std::int64_t> rows_;
};

struct VendorLink {
  std::uint32_t vendor = 0;  // index into vendors_
  std::string unit;          // purchase unit
  int factor = 1;            // stocking units per purchase unit
  double price = 0;          // per purchase unit
  std::string catalog;
};

struct Item {
  ItemModel model;
  std::uint16_t home = 0;             // location-area index of its warehouse place
  std::vector<std::uint16_t> places;  // location-area indexes where it has a stock row
  std::vector<VendorLink> vendors;
  double prices[4] = {0, 0, 0, 0};
  int levels = 0;
  core::Decimal lastCost;  // unit cost of the last receipt (0: none yet)
  std::int64_t onOrder = 0;
  bool active = true;
  bool neverStocked = false;
};

struct Layer {
  std::uint32_t item = 0;
  std::int32_t date = 0;
  std::int64_t quantity = 0;
  std::int64_t used = 0;
  core::Decimal cost;  // unit cost, 4 places
  std::uint32_t serial = 0;
  std::uint16_t place = 0;
  char status = ' ';
  std::uint32_t detail = 0;
};

// What a removal took: its unit cost (4 places) and its value (the layers' exact cost, 4 places), as
// the library's posting values a removal.
struct Taken {
  core::Decimal unit;
  core::Decimal value;
};

// Stock of one item at one location and area.
struct Cell {
  std::int64_t quantity = 0;
  std::int64_t committed = 0;
  // Non-serialized: every layer ever received here, oldest first, `cursor` at the oldest open one.
  // Serialized: the units on hand here.
  std::vector<std::uint32_t> layers;
  std::size_t cursor = 0;
};

struct Location {
  std::string id;
  std::string description;
  char type = 'W';
  std::vector<std::pair<std::string, std::string>> areas;  // id, description
};

struct Place {
  std::uint16_t location = 0;
  std::string area;
};

struct Vendor {
  std::uint32_t id = 0;
  std::string name;
  std::string code;
  std::vector<Group> groups;
  std::vector<std::uint32_t> items;
};

struct Customer {
  std::uint32_t id = 0;
  std::string name;
  std::uint8_t level = 1;
};

struct ChangeOrder {
  std::uint32_t id = 0;
  std::string number;
  std::vector<std::pair<std::uint32_t, std::string>> lines;  // change-order line id, cost code
};

struct Job {
  std::string id;
  std::string name;
  std::vector<std::string> materialCodes;  // cost codes of type M
  std::vector<ChangeOrder> changeOrders;
};

struct Equipment {
  std::string id;
  std::string description;
  std::vector<std::string> categories;
};

// Writes the demo's design of the user-designed item list (report_sets.cpp), readable as the
// company's database `database` is (a design left by an earlier demo is replaced, not its mode kept).
void WriteItemListDesign(const std::filesystem::path& file, const std::filesystem::path& database);

class Builder {
 public:
  Builder(const DemoPlan& plan, const DemoOptions& options);
  // Writes the whole company; answers the rows written per file.
  std::map<std::string, std::int64_t> Run();

 private:
  // --- reference data (builder.cpp) ---
  void WriteLedger();
  void WriteFiscalPeriods();
  void WriteLocations();
  void WriteVendors();
  void WriteCustomers();
  void WriteJobs();
  void WriteEquipment();
  void WriteSuiteFiles();
  void WriteSystem();
  void PrepareItems();
  // Opening stock as cost layers, at most `maxLayers` of them (each becomes a posted line).
  void OpeningStock(std::uint64_t maxLayers);
  void OpenPurchaseOrders();
  void WriteItems();
  void WriteStock();
  void WriteNotes();
  // One saved limit set per report family (report_sets.cpp).
  void WriteReportSets();

  // --- stock (builder.cpp) ---
  Cell& CellAt(std::uint32_t item, std::uint16_t place);
  Cell* FindCell(std::uint32_t item, std::uint16_t place);
  void Receive(std::uint32_t item, std::uint16_t place, std::int64_t qty, const core::Decimal& cost,
               std::int32_t date);
  std::uint32_t ReceiveUnit(std::uint32_t item, std::uint16_t place, const core::Decimal& cost,
                            std::int32_t date);
  // Takes `qty` off the place, first in, first out; answers the unit cost and value of what was taken.
  Taken Consume(std::uint32_t item, std::uint16_t place, std::int64_t qty);
  // A layer as the library's costing reads it (its purchase id: the layer's index + 1).
  in::domain::CostLayer CostLayerOf(std::uint32_t layer) const;
  // The average unit cost of the open layers (the standard cost when none is open).
  core::Decimal AverageCost(const std::vector<std::uint32_t>& openLayers, double standard) const;
  // Takes one free unit off the place; answers its layer.
  std::uint32_t ConsumeUnit(std::uint32_t item, std::uint16_t place);
  std::uint32_t MoveUnit(std::uint32_t item, std::uint16_t from, std::uint16_t to);
  std::uint16_t PlaceOf(std::uint16_t location, const std::string& area) const;
  std::uint16_t TruckPlace(std::uint16_t truck, const Item& item) const;
  std::uint32_t NewSerial(const Item& item, std::int32_t date);
  core::Decimal CostOn(const Item& item, std::int32_t date);
  std::int64_t Quantity(const Item& item, double scale, std::int64_t cap);
  std::uint32_t PopularItem();
  // An item with stock at the location (free stock when `free`); false when none was found.
  bool PickStock(std::uint16_t location, bool tools, bool free, std::uint32_t& item, std::uint16_t& place);
  std::uint16_t Warehouse();

  // --- history (history.cpp) ---
  void History();
  struct Doc;
  // The opening layers as posted adjustments ("Opening balance"), one per layer, oldest first, so
  // that the posted history of every place adds up to its stock; answers the lines written.
  std::int64_t OpeningReceipts();
  // A posted document's date and fiscal period and its next ticket, ledger transaction and journal.
  void StartDoc(Doc& doc, std::int32_t date) const;
  void FinishDoc(const Doc& doc);
  std::int64_t VendorReceipt(Doc& doc, std::int64_t lines);
  std::int64_t PickTicket(Doc& doc, std::int64_t lines, int kind);
  std::int64_t Sale(Doc& doc, std::int64_t lines, bool cash);
  std::int64_t Adjustment(Doc& doc);
  void BeginLine(const Doc& doc);
  void WriteHeader(const Doc& doc);
  // Where a pick ticket's material goes: the line's type and destination, the header's defaults.
  struct TicketTarget;
  void SetLineTarget(const TicketTarget& target, const Item& item, std::uint16_t to);
  void SetHeaderTarget(Doc& doc, const TicketTarget& target) const;
  // An adjustment's one line: added to or removed from the place, valued at the cost.
  void WriteAdjustmentLine(const Doc& doc, bool add, const Item& item, std::uint16_t place, std::int64_t qty,
                           const Taken& cost, std::uint32_t serial = 0);
  void Unposted();
  std::int64_t UnpostedTicket(std::uint16_t batch, std::int64_t lines, std::int32_t date);
  std::int64_t AssemblyTicket(std::uint16_t batch, std::int64_t lines, std::int32_t date);
  void UnpostedAdjustment(std::int32_t date, bool add);
  std::string CostCodeFor(const Job& job, const Item& item);
  void Progress(const std::string& text);
  void LineWritten();

  DemoPlan plan_;
  const DemoOptions& options_;
  Rng rng_;
  RowWriter writer_;

  std::vector<Item> items_;
  std::vector<std::uint32_t> popular_;  // stocked items in order of popularity
  std::vector<Layer> layers_;
  std::size_t openingLayers_ = 0;  // layers_[0, openingLayers_) are the opening stock
  std::unordered_map<std::uint64_t, Cell> cells_;
  std::vector<std::vector<std::uint64_t>> cellsByLocation_;
  std::deque<std::uint32_t> reorder_;
  std::vector<bool> inReorder_;

  std::vector<Location> locations_;
  std::vector<Place> places_;
  std::map<std::pair<std::uint16_t, std::string>, std::uint16_t> placeIndex_;
  std::vector<std::uint16_t> warehouses_;
  std::vector<std::uint16_t> trucks_;
  std::vector<Vendor> vendors_;
  std::vector<Customer> customers_;
  std::vector<Job> jobs_;
  std::vector<Equipment> equipment_;
  std::vector<std::int32_t> businessDays_;
  std::vector<std::int32_t> unpostedDays_;

  std::uint32_t nextTicketID_ = 0;
  std::uint32_t nextDetailID_ = 0;
  std::uint32_t nextSerialID_ = 0;
  std::uint32_t nextAssemblyID_ = 0;
  std::uint32_t nextJournal_ = 0;
  std::uint32_t nextGLTrans_ = 0;
  std::uint32_t nextTicketNumber_ = 0;
  std::uint32_t nextPONumber_ = 0;
  std::uint32_t nextAPInvoice_ = 0;
  std::uint32_t nextARInvoice_ = 0;
  std::uint32_t nextARDetail_ = 0;
  std::uint32_t nextCashSale_ = 0;
  std::uint32_t nextCashDetail_ = 0;
  std::uint32_t nextNote_ = 0;
  std::uint64_t linesWritten_ = 0;
  std::uint64_t nextProgress_ = 0;
  std::vector<std::uint32_t> unpostedTickets_;
};

}  // namespace plr::demo::detail
