/*
 * Builds a demonstration company by simulating it in memory and writing rows through the suite's
 * global record buffers. Run writes the reference data first, then lets stock move through items_,
 * cells_ (one item at one place) and layers_ (one receipt with its cost), and writes item and
 * stock rows last, from the state the simulation left. RowWriter groups the inserts into
 * transactions and turns failures into DemoError. The random draws here come from one seeded
 * generator, so adding, removing or reordering a draw changes the data that follows it.
 */
#include "tools/demo/builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/status.h"
#include "suite/plrdata/access.h"

namespace plr::demo::detail {

using namespace plr::plrdata;  // NOLINT(google-build-using-namespace): record buffers and Access

namespace {

// Insert commits when this many rows are pending, which bounds the size of one transaction however
// large the company is.
constexpr std::size_t kRowsPerTransaction = 50000;
// The width of a place index, a 16-bit number. WriteItems, WriteStock and PickStock take keys
// apart with this shift, and the latter two mask the place with 0xFFFF, so the mask must change
// along with it.
constexpr std::uint64_t kPlaceBits = 16;

// Puts the item in the high bits and the place in the low 16: item 3 at place 5 gives 3 * 65536 +
// 5 = 196613. Sorting keys therefore sorts by item, then by place. The item is widened before the
// shift, since a 32-bit shift would lose the upper bits of item numbers from 65536 on.
std::uint64_t CellKey(std::uint32_t item, std::uint16_t place) {
  return (static_cast<std::uint64_t>(item) << kPlaceBits) | place;
}

// Scales, rounds half away from zero and scales back: 7.126 to two places becomes 712.6, then 713,
// then 7.13. The result is still a binary double; amounts that must be exact go through Money.
double Round(double v, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}

// A cost as the files hold it: the library's decimal, rounded half away from zero to `places`.
core::Decimal Money(double v, int places) {
  return core::Decimal::FromDouble(v, places);
}

// Prices of a dollar or more have cents, smaller ones (wire by the foot) four places.
double PriceRound(double v) {
  return v >= 1 ? Round(v, 2) : Round(v, 4);
}

// The width is a minimum, not a limit: 7 in width 3 gives "007", while 1234 in width 3 keeps its
// four digits.
std::string Digits(std::uint64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llu", width, static_cast<unsigned long long>(n));
  return buf;
}

// Pads the parts of the compound record keys of JCCOST and EQCOST, where each part has to start at
// a fixed column.
std::string Pad(const std::string& s, std::size_t width) {
  return core::PadRight(s, width);
}

// Reference names: fictional companies, people and streets.
const char* const kVendorPrefixes[] = {"Northside", "Summit",    "Keystone",  "Ridgeline", "Tri-County",
                                       "Harbor",    "Lakeshore", "Midstate",  "Prairie",   "Granite",
                                       "Cascade",   "Pioneer",   "Riverbend", "Capitol",   "Heartland",
                                       "Bayshore",  "Redwood",   "Ironwood",  "Bluewater", "Frontier"};
// The name becomes the second half of a vendor's name; the groups decide which items PrepareItems
// may link to vendors of this kind.
struct VendorKind {
  const char* name;
  std::vector<Group> groups;
};
// Built once, at the first call, and shared by reference afterwards. The order matters:
// WriteVendors turns the position into the last letter of the vendor code and treats positions 0
// and 4 as full line vendors.
const std::vector<VendorKind>& VendorKinds() {
  static const std::vector<VendorKind> kinds = {
      {"Electric Supply",
       {Group::kWire, Group::kRaceway, Group::kBoxes, Group::kDevices, Group::kLighting, Group::kDistribution,
        Group::kSupport, Group::kConsumables}},
      {"Wire & Cable Co.", {Group::kWire}},
      {"Lighting Distributors", {Group::kLighting}},
      {"Conduit & Fittings", {Group::kRaceway, Group::kBoxes, Group::kSupport}},
      {"Electrical Wholesale",
       {Group::kWire, Group::kRaceway, Group::kBoxes, Group::kDevices, Group::kLighting, Group::kDistribution,
        Group::kSupport, Group::kConsumables, Group::kTools}},
      {"Tool & Equipment", {Group::kTools, Group::kConsumables}},
      {"Fastener Supply", {Group::kSupport, Group::kConsumables}},
      {"Industrial Supply",
       {Group::kSupport, Group::kConsumables, Group::kDistribution, Group::kTools, Group::kDevices}},
  };
  return kinds;
}
const char* const kFirstNames[] = {"Alex",  "Jordan", "Morgan", "Taylor", "Casey", "Riley",
                                   "Jamie", "Avery",  "Quinn",  "Reese",  "Drew",  "Cameron",
                                   "Sam",   "Dana",   "Lee",    "Robin"};
const char* const kLastNames[] = {"Hollis",   "Marsh",  "Kendrick", "Abbott",  "Vance", "Lowell",
                                  "Prentice", "Shaw",   "Tatum",    "Ellery",  "Burke", "Whitfield",
                                  "Crane",    "Osgood", "Pruitt",   "Sterling"};
const char* const kStreets[] = {"Industrial Pkwy", "Commerce Dr", "Main St",    "Enterprise Blvd",
                                "Quarry Rd",       "Depot St",    "Harbor Way", "Mill Rd",
                                "Foundry Ave",     "Railroad St"};
// State, zip and telephone area belong to the city, so a vendor's address and phone number agree
// with each other.
struct City {
  const char* city;
  const char* state;
  const char* zip;
  const char* area;
};
const City kCities[] = {{"Springfield", "IL", "62703", "217"}, {"Decatur", "IL", "62521", "217"},
                        {"Peoria", "IL", "61602", "309"},      {"Bloomington", "IL", "61701", "309"},
                        {"Champaign", "IL", "61820", "217"},   {"Indianapolis", "IN", "46204", "317"},
                        {"St. Louis", "MO", "63103", "314"},   {"Davenport", "IA", "52801", "563"}};
// WriteCustomers picks from this list modulo 20, so its length must stay 20 unless the formula
// there changes too. The same holds for the vendor prefixes and the job places.
const char* const kCustomerPlaces[] = {"Oakridge",  "Bayview",  "Summit Ridge", "Cedar Creek", "Willow Park",
                                       "Stonegate", "Fairview", "Hillcrest",    "Brookside",   "Maplewood",
                                       "Pinehurst", "Eastgate", "Lakewood",     "Northgate",   "Sunset",
                                       "Heritage",  "Parkside", "Riverside",    "Westfield",   "Highland"};
const char* const kCustomerKinds[] = {
    "Property Management", "Homes",      "Construction",     "Facilities", "Development",  "School District",
    "Medical Center",      "Apartments", "Community Church", "Builders",   "Retail Group", "Storage"};
const char* const kJobPlaces[] = {"Riverside", "Oakwood",    "Lakeview",   "Harbor Point", "Maple Street",
                                  "Westgate",  "Cedar Hill", "Northfield", "Prairie View", "Stone Creek",
                                  "Elm Grove", "Summit",     "Kingsbury",  "Fox Run",      "Millbrook",
                                  "Ashford",   "Brentwood",  "Clearwater", "Dover",        "Granite Falls"};
const char* const kJobKinds[] = {"Medical Office Building",
                                 "Elementary School Addition",
                                 "Apartments Phase 2",
                                 "Retail Center",
                                 "Fire Station",
                                 "Distribution Center",
                                 "Library Renovation",
                                 "Parking Garage",
                                 "Senior Living",
                                 "Bank Branch",
                                 "Church Remodel",
                                 "Warehouse Lighting Retrofit",
                                 "Water Treatment Plant",
                                 "Restaurant Build-Out",
                                 "Office Tenant Finish"};
struct CostCodeDef {
  const char* code;
  const char* name;
};
// WriteJobs adds "M" or "L" to each code for a job's material and labor lines; the bare code goes
// to JCCODE.
const CostCodeDef kCostCodes[] = {{"16010", "General Requirements"},
                                  {"16050", "Basic Materials & Methods"},
                                  {"16110", "Raceways"},
                                  {"16120", "Conductors & Cables"},
                                  {"16130", "Boxes"},
                                  {"16140", "Wiring Devices"},
                                  {"16400", "Service & Distribution"},
                                  {"16450", "Grounding"},
                                  {"16500", "Lighting"},
                                  {"16700", "Communications"},
                                  {"16720", "Fire Alarm"},
                                  {"16900", "Controls"},
                                  {"16950", "Testing"}};
const char* const kChangeOrderTexts[] = {
    "Add receptacles in break room", "Relocate panel LP-2",      "Owner requested exterior lighting",
    "Additional data drops",         "Upsize feeder to RTU-3",   "Add EV charger circuit",
    "Revise lighting controls",      "Temporary power extension"};

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// --- RowWriter ---------------------------------------------------------------------------------------

RowWriter::RowWriter() {
  Begin();
}

RowWriter::~RowWriter() = default;  // an unfinished transaction rolls back

// Opens one transaction over all files, because inserts into different files follow each other
// freely. The count of pending rows starts again with it.
void RowWriter::Begin() {
  tx_.emplace(Access.All(), std::chrono::milliseconds(5000));
  if (!tx_->Started()) {
    throw DemoError("Cannot start a transaction: " + data::LastError().Description());
  }
  pending_ = 0;
}

void RowWriter::Commit() {
  // A failed commit throws before the reset, so the transaction is still held and ends with the
  // writer. When none is active there is nothing to commit, and a new one is simply opened.
  if (tx_ && tx_->Active() && tx_->Commit() != data::Status::kOk) {
    throw DemoError("Cannot commit the company's rows: " + data::LastError().Description());
  }
  // The finished transaction is destroyed before Begin makes its successor, so the two never exist
  // side by side.
  tx_.reset();
  Begin();
}

// Writes whatever the file's global record buffer holds, so the caller must have filled the buffer
// first. A batch may end after any insert: related rows can fall into two transactions, and rows
// of batches already committed stay when a later insert throws.
void RowWriter::Insert(data::FileManager& file) {
  if (file.TryInsert() != data::Status::kOk) {
    const data::ErrorState& e = data::LastError();
    throw DemoError(e.Message() + ": " + e.Description());
  }
  // Counted per file name and across commits; Run returns these totals.
  ++rows_[file.Schema().name];
  if (++pending_ >= kRowsPerTransaction) Commit();
}

// --- Builder -----------------------------------------------------------------------------------------

Builder::Builder(const DemoPlan& plan, const DemoOptions& options)
    : plan_(plan), options_(options), rng_(options.seed) {}

void Builder::Progress(const std::string& text) {
  if (options_.progress) options_.progress(text);
}

// The order carries data. WriteFiscalPeriods fills the business days, WriteLocations the trucks
// that WriteEquipment lists, and WriteVendors the vendors that PrepareItems links.
// OpenPurchaseOrders must precede WriteSystem, which stores the next order number, and WriteItems,
// which stores the quantities on order. WriteStock checks the layers once the stock has stopped
// moving, and WriteNotes refers to unposted tickets.
std::map<std::string, std::int64_t> Builder::Run() {
  Progress("Reference data");
  WriteLedger();
  WriteFiscalPeriods();
  WriteLocations();
  WriteVendors();
  WriteCustomers();
  WriteJobs();
  WriteEquipment();
  WriteSuiteFiles();

  Progress("Catalog of " + std::to_string(plan_.items) + " items");
  PrepareItems();
  History();
  Unposted();
  OpenPurchaseOrders();

  WriteSystem();
  WriteItems();
  WriteStock();
  WriteNotes();
  WriteReportSets();
  // Commits the last, partly filled batch. Commit opens a new transaction at once; that one stays
  // empty and is rolled back when the writer goes.
  writer_.Commit();
  return writer_.Rows();
}

// --- reference data ------------------------------------------------------------------------------------

void Builder::WriteLedger() {
  const std::pair<const char*, const char*> accounts[] = {
      {"1000-00", "Cash - Operating"},
      {"1100-00", "Accounts Receivable"},
      {"1300-00", "Inventory - Electrical Materials"},
      {"1310-00", "Inventory - Lighting & Fixtures"},
      {"1320-00", "Inventory - Tools"},
      {"1330-00", "Inventory - Distribution Equipment"},
      {"1500-00", "Vehicles & Equipment"},
      {"2000-00", "Accounts Payable"},
      {"2100-00", "Sales Tax Payable"},
      {"4000-00", "Sales - Electrical Materials"},
      {"4010-00", "Sales - Lighting & Fixtures"},
      {"4020-00", "Sales - Tools & Equipment"},
      {"4030-00", "Sales - Distribution Equipment"},
      {"5000-00", "Cost of Goods Sold"},
      {"5100-00", "Job Cost - Materials"},
      {"5900-00", "Inventory Adjustments"},
      {"6100-00", "Shop Supplies"},
      {"6150-00", "Small Tools Expense"},
      {"6200-00", "Vehicle Expense"},
      {"6300-00", "Safety Supplies"},
  };
  for (const auto& [account, description] : accounts) {
    // The record buffers are globals that keep their contents after an insert. Assigning a fresh
    // record clears fields that this row does not set; the other writers do the same for each row.
    GLM = GLMASTERRecord{};
    GLM.Account = account;
    GLM.Description = description;
    writer_.Insert(Access.GLMASTER);
  }
}

void Builder::WriteFiscalPeriods() {
  // Periods run on over the year's end: period 13 gives year 2025 + 12 / 12 = 2026 and month 12 %
  // 12 + 1 = 1, hence "January 2026" and "01/26".
  for (int p = 1; p <= 24; ++p) {
    const int year = 2025 + (p - 1) / 12;
    const int month = (p - 1) % 12 + 1;
    GLF = GLFISCALRecord{};
    GLF.FiscalPeriod = static_cast<std::uint16_t>(p);
    GLF.Description = std::string(kMonths[month - 1]) + " " + std::to_string(year);
    GLF.PeriodText = Digits(static_cast<std::uint64_t>(month), 2) + "/" +
                     Digits(static_cast<std::uint64_t>(year % 100), 2);
    writer_.Insert(Access.GLFISCAL);
  }
  // Posting days: business days from the first working day of 2025 to the end of November 2026;
  // unposted work is dated in the first weeks of December 2026.
  for (std::int32_t d = core::MakeDate(1, 2, 2025); d <= core::MakeDate(11, 30, 2026); ++d) {
    // Days 0 and 6 are the weekend. Public holidays are not taken out.
    const int dow = core::DayOfWeek(d);
    if (dow != 0 && dow != 6) businessDays_.push_back(d);
  }
  // This range yields nine dates, December 1 to 4 and 7 to 11. OpenPurchaseOrders draws from them
  // and WriteNotes takes the first, so the list must not become empty.
  for (std::int32_t d = core::MakeDate(12, 1, 2026); d <= core::MakeDate(12, 11, 2026); ++d) {
    const int dow = core::DayOfWeek(d);
    if (dow != 0 && dow != 6) unpostedDays_.push_back(d);
  }
}

// Builds the locations in memory, warehouses first and trucks after them, then writes them and
// gives each area a place index. Later code refers to locations and places by these indexes, so
// neither list may be reordered once stock exists.
void Builder::WriteLocations() {
  const std::vector<std::pair<std::string, std::string>> aisles = {
      {"A-01", "Aisle 1 - Fittings"},       {"A-02", "Aisle 2 - Fittings Overflow"},
      {"A-03", "Aisle 3 - Boxes & Covers"}, {"A-04", "Aisle 4 - Wiring Devices"},
      {"A-05", "Aisle 5 - Wall Plates"},    {"A-06", "Aisle 6 - Breakers"},
      {"A-07", "Aisle 7 - Panels & Gear"},  {"A-08", "Aisle 8 - Fixtures"},
      {"A-09", "Aisle 9 - Lamps"},          {"A-10", "Aisle 10 - Support & Fasteners"},
      {"A-11", "Aisle 11 - Grounding"},     {"A-12", "Aisle 12 - Consumables"}};
  // Small companies get two warehouses, those with 20000 items or more get all four.
  const bool big = plan_.items >= 20000;
  const std::vector<std::pair<std::string, std::string>> warehouses = {
      {"MAIN", "Main Warehouse - 1400 Industrial Pkwy"},
      {"NORTH", "North Yard - 88 Quarry Rd"},
      {"SOUTH", "South Branch - 2250 Commerce Dr"},
      {"EAST", "East Side Shop - 17 Foundry Ave"}};
  const std::size_t warehouseCount = big ? 4 : 2;
  for (std::size_t w = 0; w < warehouseCount; ++w) {
    Location loc;
    loc.id = warehouses[w].first;
    loc.description = warehouses[w].second;
    loc.type = 'W';
    // The first area is also the fallback of PlaceOf: goods whose area a warehouse lacks end up on
    // its receiving dock, and on a truck in the cab.
    loc.areas = {{"RECV", "Receiving Dock"}, {"WIRE-RM", "Wire Room"}, {"YARD", "Conduit Rack - Yard"}};
    if (w == 0) {
      loc.areas.push_back({"TOOLCRIB", "Tool Crib"});
      loc.areas.push_back({"STAGING", "Job Staging"});
    }
    loc.areas.insert(loc.areas.end(), aisles.begin(), aisles.end());
    locations_.push_back(loc);
  }
  // One truck per 2500 items within 6 to 40: 20000 items give 8 trucks, while 10000 would give 4
  // and are raised to 6.
  const std::size_t truckCount = std::clamp<std::size_t>(plan_.items / 2500, 6, 40);
  for (std::size_t t = 1; t <= truckCount; ++t) {
    Location loc;
    loc.id = "TRUCK" + Digits(t, 2);
    loc.description = (t % 3 == 0 ? "Stake Bed Truck " : "Service Van ") + Digits(t, 2);
    loc.type = 'T';
    loc.areas = {{"CAB", "Cab"},
                 {"BED", "Truck Bed Bins"},
                 {"RACK", "Ladder Rack"},
                 {"SHELF-L", "Shelving - Driver Side"},
                 {"SHELF-R", "Shelving - Passenger Side"}};
    locations_.push_back(loc);
  }
  // Record numbers are the index plus one. With four warehouses and 40 trucks there are 62 + 200 =
  // 262 places, far below what the 16-bit index can hold.
  for (std::size_t l = 0; l < locations_.size(); ++l) {
    const Location& loc = locations_[l];
    (loc.type == 'W' ? warehouses_ : trucks_).push_back(static_cast<std::uint16_t>(l));
    INL = INLOCRecord{};
    INL.RecordID = static_cast<std::uint32_t>(l + 1);
    INL.LocationID = loc.id;
    INL.Description = loc.description;
    INL.Type = std::string(1, loc.type);
    writer_.Insert(Access.INLOC);
    for (const auto& [area, description] : loc.areas) {
      places_.push_back({static_cast<std::uint16_t>(l), area});
      // The place was just appended, so its index is the size less one, while the size itself
      // serves as the bin's record number below.
      placeIndex_[{static_cast<std::uint16_t>(l), area}] = static_cast<std::uint16_t>(places_.size() - 1);
      INBN = INBINRecord{};
      INBN.RecordID = static_cast<std::uint32_t>(places_.size());
      INBN.LocationID = loc.id;
      INBN.BinID = area;
      INBN.Description = description;
      writer_.Insert(Access.INBIN);
    }
  }
  // CellAt indexes this list by location without a check, so it needs its full size before the
  // first receipt.
  cellsByLocation_.resize(locations_.size());
}

void Builder::WriteVendors() {
  const std::size_t count = std::clamp<std::size_t>(plan_.items / 800, 10, 150);
  const auto& kinds = VendorKinds();
  for (std::size_t i = 0; i < count; ++i) {
    // Every kind comes once in each run of eight, each with another prefix.
    const std::size_t kind = i % kinds.size();
    // Since 7 has no common factor with 20, the eight kinds of a run get eight different prefixes.
    // The step of 17 repeats a prefix for the same kind only after 20 runs, that is 160 vendors,
    // above the limit of 150, so names stay unique. Vendor i = 9 is kind 1 in run 1: (17 + 7) % 20
    // = 4.
    const std::size_t prefix = (17 * (i / kinds.size()) + 7 * kind) % 20;
    Vendor v;
    v.id = static_cast<std::uint32_t>(1001 + i);
    v.name = std::string(kVendorPrefixes[prefix]) + " " + kinds[kind].name;
    // Three letters of the prefix and a letter for the kind. The prefixes all differ in their
    // first three letters, so the code is as unique as the name; catalog numbers and the mail
    // address are built from it.
    v.code = core::Upper(std::string(kVendorPrefixes[prefix]).substr(0, 3)) + static_cast<char>('A' + kind);
    v.groups = kinds[kind].groups;
    const City& city = kCities[rng_.Index(std::size(kCities))];
    APV = APVENDORRecord{};
    APV.VendorID = v.id;
    APV.VendorName = v.name;
    APV.Address = std::to_string(rng_.Range(100, 9800)) + " " + kStreets[rng_.Index(std::size(kStreets))];
    if (rng_.Chance(0.3)) APV.Address2 = "Suite " + std::to_string(rng_.Range(100, 450));
    APV.City = city.city;
    APV.State = city.state;
    APV.Zip = city.zip;
    APV.Phone = std::string("(") + city.area + ") 555-01" + Digits(rng_.Below(100), 2);
    std::string domain;
    for (char c : std::string(kVendorPrefixes[prefix])) {
      // Drops hyphens and other signs from the prefix. The cast to unsigned char is required
      // because the character functions are undefined for negative values.
      if (std::isalpha(static_cast<unsigned char>(c)))
        domain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    APV.Email = "orders@" + domain + "-" + core::Lower(v.code) + ".example";
    APV.Contact = std::string(kFirstNames[rng_.Index(std::size(kFirstNames))]) + " " +
                  kLastNames[rng_.Index(std::size(kLastNames))];
    APV.UD1 = kind == 0 || kind == 4 ? "Full line" : "Specialty";
    APV.UD2 = "Net 30";
    writer_.Insert(Access.APVENDOR);
    vendors_.push_back(std::move(v));
  }
}

void Builder::WriteCustomers() {
  const std::size_t count = std::clamp<std::size_t>(plan_.items / 400, 20, 240);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t kind = i % std::size(kCustomerKinds);
    // The step of 13 brings a place back to the same kind only after 20 rounds of 12 kinds, 240
    // customers, which is exactly the upper limit above. Raising that limit would repeat names.
    // Customer i = 14 is kind 2 in round 1: (13 + 6) % 20 = 19.
    const std::size_t place = (13 * (i / std::size(kCustomerKinds)) + 3 * kind) % 20;
    Customer c;
    c.id = static_cast<std::uint32_t>(5001 + i);
    c.name = std::string(kCustomerPlaces[place]) + " " + kCustomerKinds[kind];
    // Levels 1 to 3 are drawn; the fourth price level, for employees, is not given to a customer.
    c.level = static_cast<std::uint8_t>(rng_.Int(1, 3));
    ARC = ARCUSTRecord{};
    ARC.CustomerID = c.id;
    ARC.CustomerName = c.name;
    ARC.PriceLevel = c.level;
    ARC.UD1 = c.level == 1 ? "Retail" : "Contractor";
    writer_.Insert(Access.ARCUST);
    customers_.push_back(std::move(c));
  }
}

void Builder::WriteJobs() {
  for (const auto& cc : kCostCodes) {
    JCD = JCCODERecord{};
    JCD.CostCode = cc.code;
    writer_.Insert(Access.JCCODE);
  }
  const std::size_t count = std::clamp<std::size_t>(plan_.items / 400, 12, 250);
  std::uint32_t nextCO = 0;
  std::uint32_t nextCOLine = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t kind = i % std::size(kJobKinds);
    // A name would repeat only after 20 rounds of 15 kinds, 300 jobs, above the limit of 250.
    const std::size_t place = (7 * (i / std::size(kJobKinds)) + 11 * kind) % 20;
    Job job;
    // The year prefix alternates, one job in three being from 2025, but the number runs on through
    // both years: the first jobs are 25-101, 26-102 and 26-103.
    job.id = (i % 3 == 0 ? "25-" : "26-") + Digits(101 + i, 3);
    job.name = std::string(kJobPlaces[place]) + " " + kJobKinds[kind];
    JCH = JCHEADERRecord{};
    JCH.JobID = job.id;
    JCH.JobName = job.name;
    writer_.Insert(Access.JCHEADER);
    for (const auto& cc : kCostCodes) {
      for (const char* type : {"M", "L"}) {
        // Material lines are always written, labor lines for about half of the codes. The
        // conversion to std::string compares the text; comparing the bare pointers would compare
        // addresses.
        if (std::string(type) == "L" && !rng_.Chance(0.5)) continue;
        const std::string code = std::string(cc.code) + type;
        JCC = JCCOSTRecord{};
        // The key has fixed columns, 10 for the job, 10 for the cost code and 4 for the type, and
        // uses the bare code, whereas the CostCode field carries the type letter.
        JCC.RecordID = Pad(job.id, 10) + Pad(cc.code, 10) + Pad(type, 4);
        JCC.CostCode = code;
        JCC.JobID = job.id;
        JCC.Description = std::string(cc.name) + (std::string(type) == "M" ? " - Material" : " - Labor");
        JCC.CurrentBudget = Round(rng_.Real(2000, 90000), 0);
        JCC.BudgetQuantity = rng_.Range(10, 2000);
        // One material code per few jobs is closed; the demo never charges it.
        const bool inactive = std::string(type) == "M" && std::string(cc.code) == "16950" && i % 4 == 0;
        JCC.Inactive = inactive ? 1 : 0;
        writer_.Insert(Access.JCCOST);
        // Closed codes stay out of the list that change orders and CostCodeFor choose from. The
        // list cannot be empty, because only one of the 13 material codes can be closed.
        if (std::string(type) == "M" && !inactive) job.materialCodes.push_back(code);
      }
    }
    const int changeOrders = rng_.Chance(0.4) ? rng_.Int(1, 3) : 0;
    for (int c = 1; c <= changeOrders; ++c) {
      ChangeOrder co;
      // The id runs on through all jobs, while the printed number starts again at CO-001 in each
      // job.
      co.id = ++nextCO;
      co.number = "CO-" + Digits(static_cast<std::uint64_t>(c), 3);
      JCCOH = JCCOHRecord{};
      JCCOH.JobID = job.id;
      JCCOH.COID = co.id;
      JCCOH.ChangeOrder = co.number;
      JCCOH.Description = kChangeOrderTexts[rng_.Index(std::size(kChangeOrderTexts))];
      writer_.Insert(Access.JCCOH);
      const int lines = rng_.Int(1, 3);
      for (int l = 0; l < lines; ++l) {
        const std::string code = rng_.Pick(job.materialCodes);
        // The counter is raised here and read again for the row below, so memory and file hold the
        // same line id.
        co.lines.emplace_back(++nextCOLine, code);
        JCCOD = JCCODRecord{};
        JCCOD.COID = co.id;
        JCCOD.CODID = nextCOLine;
        JCCOD.CostCode = code;
        writer_.Insert(Access.JCCOD);
      }
      job.changeOrders.push_back(std::move(co));
    }
    jobs_.push_back(std::move(job));
  }
}

void Builder::WriteEquipment() {
  const std::pair<const char*, const char*> categories[] = {
      {"FUEL", "Fuel & Oil"},        {"REPAIR", "Repairs & Maintenance"},
      {"PARTS", "Parts & Supplies"}, {"TIRES", "Tires"},
      {"INSUR", "Insurance"},        {"LICENSE", "License & Registration"},
      {"RENTAL", "Rental Charges"}};
  for (const auto& [id, description] : categories) {
    EQD = EQCODERecord{};
    EQD.CategoryID = id;
    EQD.Description = description;
    writer_.Insert(Access.EQCODE);
  }
  // One unit for each truck location, numbered in the order of trucks_ and with the same
  // description, so WriteLocations must have run.
  for (std::size_t t = 0; t < trucks_.size(); ++t) {
    equipment_.push_back({"TRK-" + Digits(t + 1, 2),
                          locations_[trucks_[t]].description,
                          {"FUEL", "REPAIR", "PARTS", "TIRES", "INSUR", "LICENSE"}});
  }
  const std::pair<const char*, const char*> others[] = {{"LIFT-01", "Scissor Lift 19 ft Electric"},
                                                        {"LIFT-02", "Scissor Lift 26 ft Electric"},
                                                        {"LIFT-03", "Articulating Boom Lift 45 ft"},
                                                        {"TRLR-01", "Enclosed Job Trailer 7 x 14"},
                                                        {"TRLR-02", "Wire Reel Trailer"},
                                                        {"GEN-01", "Towable Generator 25 kW"},
                                                        {"TRENCH-01", "Walk-Behind Trencher"},
                                                        {"SKID-01", "Compact Track Loader"},
                                                        {"FORK-01", "Warehouse Forklift 5000 lb"}};
  for (const auto& [id, description] : others)
    equipment_.push_back({id, description, {"FUEL", "REPAIR", "PARTS", "RENTAL"}});
  for (const auto& eq : equipment_) {
    EQH = EQHEADERRecord{};
    EQH.EquipmentID = eq.id;
    EQH.Description = eq.description;
    writer_.Insert(Access.EQHEADER);
    for (const auto& cat : eq.categories) {
      EQC = EQCOSTRecord{};
      EQC.RecordID = Pad(eq.id, 10) + Pad(cat, 10);
      EQC.EquipmentID = eq.id;
      EQC.CostCategory = cat;
      writer_.Insert(Access.EQCOST);
    }
  }
}

void Builder::WriteSuiteFiles() {
  const core::Date added = core::MakeDate(11, 3, 2024);
  std::uint32_t id = 0;
  for (const auto& category : Categories()) {
    DPL = DROPLISTRecord{};
    DPL.RecordID = ++id;
    DPL.FieldName = "INM Category";
    DPL.StringVal = category;
    DPL.UserID = "ADM";
    DPL.DateAdded = added;
    writer_.Insert(Access.DROPLIST);
  }

  // Captions of the item's five user fields. WriteItems fills UD1 to UD5 in this order: maker,
  // maker's part, rating, color and listing.
  USD = USERDEFRecord{};
  USD.RecordID = 1;
  USD.File = "INMaster";
  USD.U1 = "Manufacturer";
  USD.U2 = "Mfr Part Number";
  USD.U3 = "Rating";
  USD.U4 = "Color / Finish";
  USD.U5 = "Listing";
  writer_.Insert(Access.USERDEF);

  // Names of the price levels, in the order in which PrepareItems fills an item's prices. The
  // level goes into ReportTitle as text and its name into CatFrom.
  const char* const levels[] = {"List Price", "Contractor", "Preferred Contractor", "Employee"};
  for (int level = 1; level <= 4; ++level) {
    POL = POLIMITSRecord{};
    POL.LimitID = static_cast<std::uint32_t>(level);
    POL.Report = "PriceLevels";
    POL.ReportTitle = std::to_string(level);
    POL.CatFrom = levels[level - 1];
    writer_.Insert(Access.POLIMITS);
  }

  // Users: the administrator with every right, a warehouse manager who may not change locations,
  // and a bookkeeper who only reads.
  struct User {
    const char* id;
    const char* first;
    const char* last;
    std::uint8_t items;
    const char* tabs;
    std::uint8_t locations;
    std::uint8_t backup;
  };
  const User users[] = {{"ADM", "System", "Administrator", 1, "11111111", 1, 1},
                        {"WHS", "Dana", "Whitfield", 1, "11111111", 0, 0},
                        {"VUE", "Casey", "Morgan", 0, "11111111", 0, 0}};
  id = 0;
  for (const auto& u : users) {
    USR = USERFILERecord{};
    USR.RecordID = ++id;
    USR.UserID = u.id;
    USR.FirstName = u.first;
    USR.LastName = u.last;
    USR.MaintainItems = u.items;
    USR.ItemTabRights = u.tabs;
    USR.MaintainLocations = u.locations;
    USR.PrePostBackup = u.backup;
    USR.EmailSignature =
        std::string(u.first) + " " + u.last + "\r\nBrightwater Electric, Inc.\r\n(217) 555-0142";
    // The bookkeeper only reads; everybody previews reports, keeps window places and gets the
    // green bar. The administrator also logs activity, counts list rows and confirms cancels.
    const bool admin = std::string_view(u.id) == "ADM";
    // Derived from the two rights above, so it cannot contradict them: among these users only VUE
    // has neither.
    USR.InventoryReadOnly = u.items == 0 && u.locations == 0 ? 1 : 0;
    USR.PrintPreview = 1;
    USR.ListBoxGreenBar = 0xF5F0E6;  // a light blue-grey band (0x00BBGGRR)
    USR.AudibleBeeps = 1;
    USR.ConfirmCancel = admin ? 1 : 0;
    USR.LogUserActivity = admin ? 2 : 0;
    USR.RecordCounts = admin ? 1 : 0;
    USR.EasyAutoEntry = 1;
    USR.PreserveWindowLocations = 1;
    USR.StartX = 10;
    USR.StartY = 10;
    USR.FontDisable = 1;
    USR.FontColor = -1;
    writer_.Insert(Access.USERFILE);
  }

  // Entries are in order of time, and the record numbers follow that order. The year and the
  // minutes are filled in below.
  const struct {
    int month, day, hour;
    const char* user;
    const char* activity;
    const char* description;
  } log[] = {
      {11, 2, 8, "ADM", "IN Maintain Item Price File", "Changed item (WIRE-THHN-12-BLK) price levels"},
      {11, 2, 9, "ADM", "IN Maintain Item Price File", "Added item (FIXT-TROF-2X4-40W-40K)"},
      {11, 9, 7, "WHS", "IN Pick Tickets", "Added batch 1"},
      {11, 9, 10, "WHS", "IN Pick Tickets", "Posting Inventory Pick Tickets"},
      {11, 16, 14, "ADM", "IN Maintain Locations", "Changed location (TRUCK03)"},
      {11, 20, 11, "WHS", "IN Adjustments", "Posting Inventory Adjustments"},
      {11, 24, 15, "ADM", "IN Maintain Item Price File", "Deleted item (LAMP-CFL-13W)"},
      {11, 30, 16, "WHS", "IN Pick Tickets", "Posting Inventory Pick Tickets"},
  };
  id = 0;
  for (const auto& e : log) {
    USL = USERLOGRecord{};
    USL.RecordID = ++id;
    USL.UserID = e.user;
    USL.Date = core::MakeDate(e.month, e.day, 2026);
    USL.Time = core::MakeTime(e.hour, 12);
    USL.Activity = e.activity;
    USL.Description = e.description;
    writer_.Insert(Access.USERLOG);
  }
}

void Builder::WriteSystem() {
  SYS = SYSTEMSRecord{};
  SYS.CompanyName = "Brightwater Electric, Inc.";
  SYS.Address1 = "1400 Industrial Parkway";
  SYS.Address2 = "P.O. Box 2217";
  SYS.City = "Springfield";
  SYS.State = "IL";
  SYS.Zip = "62703";
  SYS.Phone = "(217) 555-0142";
  SYS.PrintPhone = 1;
  SYS.InventoryAccount = "1300-00";
  SYS.CostingMethod = "F";
  SYS.AutoTicketNumber = 1;
  // The counters hold the last number given out, so the next free one is one higher. Written
  // earlier, this row would offer numbers that the demo's own documents already use.
  SYS.NextTicketNumber = nextTicketNumber_ + 1;
  SYS.ManualCOGS = 0;
  SYS.AutoPONumber = 1;
  SYS.NextPONumber = nextPONumber_ + 1;
  SYS.UseUniversalLogo = 0;
  SYS.ChangeOrders = 1;
  writer_.Insert(Access.SYSTEMS);
}

// --- items ---------------------------------------------------------------------------------------------

void Builder::PrepareItems() {
  std::vector<ItemModel> models = BuildCatalog(rng_, plan_.items);
  items_.reserve(models.size());
  const std::uint16_t main = warehouses_[0];
  for (auto& model : models) {
    Item item;
    item.model = std::move(model);
    std::uint16_t location = main;
    // Tools and kits stay in the main warehouse; about a quarter of the other items live in
    // another one. The draw comes last in the condition, so no random number is spent on items
    // that cannot move.
    if (item.model.group != Group::kTools && item.model.group != Group::kKits && warehouses_.size() > 1 &&
        rng_.Chance(0.25)) {
      // Skips index 0, the main warehouse, and draws among the rest.
      location = warehouses_[1 + rng_.Index(warehouses_.size() - 1)];
    }
    item.home = PlaceOf(location, item.model.homeArea);
    items_.push_back(std::move(item));
  }
  inReorder_.assign(items_.size(), false);

  // Vendors carrying each group.
  std::vector<std::vector<std::uint32_t>> byGroup(static_cast<std::size_t>(Group::kKits) + 1);
  // Sorts vendor indexes into one bucket per group. The number of buckets is taken from kKits, so
  // that group must keep the highest value.
  for (std::uint32_t v = 0; v < vendors_.size(); ++v) {
    for (Group g : vendors_[v].groups) byGroup[static_cast<std::size_t>(g)].push_back(v);
  }
  // Indexed by the value of the group: a new or moved group needs its factor at the matching
  // position.
  const double markup[] = {1.35, 1.45, 1.7, 1.8, 1.6, 1.3, 1.7, 2.0, 1.25, 1.5};
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    const ItemModel& s = item.model;
    // Prices by level: list, contractor, preferred contractor, employee.
    const double list = s.cost * markup[static_cast<std::size_t>(s.group)] * rng_.Real(0.95, 1.08);
    // All four prices are computed, but WriteItems writes rows only up to this level. With a list
    // price of 20.00 the second and third are 17.60 and 16.00; the fourth starts from cost, so a
    // cost of 12.00 gives 13.20.
    item.levels = rng_.Chance(0.7) ? 4 : 2;
    item.prices[0] = PriceRound(list);
    item.prices[1] = PriceRound(list * 0.88);
    item.prices[2] = PriceRound(list * 0.80);
    item.prices[3] = PriceRound(s.cost * 1.10);
    // Kits are built or picked from their components; they have no vendor of their own.
    if (s.assemblyType != 'N') continue;
    const auto& pool = byGroup[static_cast<std::size_t>(s.group)];
    if (pool.empty()) continue;
    // Limited by the vendors available; otherwise the loop below, which redraws until it has that
    // many different ones, would not end.
    const int count = std::min<int>(static_cast<int>(pool.size()), rng_.Int(1, 3));
    std::vector<std::uint32_t> chosen;
    while (static_cast<int>(chosen.size()) < count) {
      const std::uint32_t v = rng_.Pick(pool);
      if (std::find(chosen.begin(), chosen.end(), v) == chosen.end()) chosen.push_back(v);
    }
    for (std::uint32_t v : chosen) {
      VendorLink link;
      link.vendor = v;
      // Serialized items are bought one by one in their stock unit, and so are items without
      // purchase units.
      if (s.serialized || s.purchaseUnits.empty()) {
        link.unit = s.unit;
        link.factor = 1;
      } else {
        const PurchaseUnit& pu = rng_.Chance(0.7) ? s.purchaseUnits.front() : rng_.Pick(s.purchaseUnits);
        link.unit = pu.name;
        link.factor = pu.factor;
      }
      // The price is per purchase unit: a cost of 0.25 a foot and a reel of 500 feet make 125.00
      // before the random spread.
      link.price = Round(s.cost * link.factor * rng_.Real(0.96, 1.06), 4);
      link.catalog = vendors_[v].code + "-" + Digits(rng_.Below(1000000), 6);
      item.vendors.push_back(link);
      // Kept in both directions: OpenPurchaseOrders starts from the vendor's items and then looks
      // for the link in the item.
      vendors_[v].items.push_back(i);
    }
  }

  // Popularity: a fixed shuffle of the stocked items; the first ones are drawn most.
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    // Items of type 'B' get no opening stock, so they are left out of the draw for stock
    // movements.
    if (items_[i].model.assemblyType != 'B') popular_.push_back(i);
  }
  rng_.Shuffle(popular_);
}

// Gives the items their first cost layers, dated before the first posting day, and leaves some
// without stock. PrepareItems must have run, as homes, costs and rounding come from there.
void Builder::OpeningStock(std::uint64_t maxLayers) {
  const std::int32_t conversion = core::MakeDate(12, 31, 2024);
  const std::int32_t earlier = core::MakeDate(11, 15, 2024);
  // An item takes at most four layers: items beyond what the line budget allows start without stock.
  constexpr std::uint64_t kMostLayersPerItem = 4;
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    const ItemModel& s = item.model;
    if (s.assemblyType == 'B') continue;
    // Checked before anything is received, so an item is stocked completely or not at all. With a
    // limit of 100 layers, an item that starts at 96 still fits and one that starts at 97 does
    // not. Adding on the left avoids an unsigned subtraction that could wrap.
    if (layers_.size() + kMostLayersPerItem > maxLayers ||
        (s.assemblyType == 'N' && !s.serialized && rng_.Chance(0.03))) {
      item.neverStocked = true;  // a new item, not yet received
      continue;
    }
    const double cost = s.cost * rng_.Real(0.9, 1.0);
    if (s.serialized) {
      const int units = rng_.Int(1, 3);
      // One layer per unit, as each has a serial number of its own. With the possible unit on a
      // truck this comes to at most four.
      for (int u = 0; u < units; ++u) ReceiveUnit(i, item.home, Money(cost, 2), conversion);
      if (rng_.Chance(0.3)) ReceiveUnit(i, TruckPlace(rng_.Pick(trucks_), item), Money(cost, 2), conversion);
      item.lastCost = Money(cost, 2);
      continue;
    }
    const std::int64_t qty = Quantity(item, rng_.Real(4, 12), 0);
    // The minimum of two rounding steps leaves something for both layers. With steps of 100 and a
    // quantity of 500, the first gets 500 / 2 / 100 = 2 steps, 200, and the second the remaining
    // 300.
    if (s.assemblyType == 'N' && rng_.Chance(0.4) && qty >= 2 * s.roundTo) {
      // Two layers from two earlier receipts.
      const std::int64_t first = std::max<std::int64_t>(s.roundTo, (qty / 2 / s.roundTo) * s.roundTo);
      // The older receipt goes first because Consume takes a place's layers in the order in which
      // they were added.
      Receive(i, item.home, first, Money(cost * 0.97, 4), earlier);
      Receive(i, item.home, qty - first, Money(cost, 4), conversion);
    } else {
      Receive(i, item.home, qty, Money(cost, 4), conversion);
    }
    item.lastCost = Money(cost, 4);
    if (s.assemblyType != 'N') continue;
    if (warehouses_.size() > 1 && rng_.Chance(0.3)) {
      std::uint16_t other = warehouses_[rng_.Index(warehouses_.size())];
      // The draw includes the home warehouse and is dropped when it hits it, so with two
      // warehouses about 15% of these items, not 30%, get a second stock.
      if (other != places_[item.home].location) {
        Receive(i, PlaceOf(other, s.homeArea), Quantity(item, rng_.Real(1, 4), 0), Money(cost, 4),
                conversion);
      }
    }
    const bool smallParts = s.group == Group::kDevices || s.group == Group::kRaceway ||
                            s.group == Group::kBoxes || s.group == Group::kSupport ||
                            s.group == Group::kConsumables;
    if (smallParts && rng_.Chance(0.2)) {
      Receive(i, TruckPlace(rng_.Pick(trucks_), item), Quantity(item, rng_.Real(1, 2), 0), Money(cost, 4),
              conversion);
    }
  }
  // Marks where the opening stock ends: layers with a lower index belong to it.
  openingLayers_ = layers_.size();
}

void Builder::OpenPurchaseOrders() {
  const std::size_t orders = std::clamp<std::size_t>(plan_.items / 2500, 4, 40);
  // Raised before use, so the first order is 24501.
  nextPONumber_ = 24500;
  std::uint32_t detail = 0;
  for (std::size_t o = 1; o <= orders; ++o) {
    const Vendor& vendor = vendors_[rng_.Index(vendors_.size())];
    // A vendor without items uses up a POID but no order number, which is taken further down.
    if (vendor.items.empty()) continue;
    const std::int32_t date = unpostedDays_[rng_.Index(unpostedDays_.size())];
    POM = POMASTERRecord{};
    POM.POID = static_cast<std::uint32_t>(o);
    POM.VendorID = vendor.id;
    POM.OrderedBy = "System Administrator";
    POM.EntryDate = date;
    POM.PONumber = std::to_string(++nextPONumber_);
    POM.StatusCode = "1";
    POM.PODate = date;
    POM.OrderFlag1 = 1;
    POM.OrderFlag2 = 1;
    core::Decimal total;
    const int lines = rng_.Int(2, 6);
    std::vector<std::uint32_t> used;
    for (int l = 1; l <= lines; ++l) {
      const std::uint32_t i = rng_.Pick(vendor.items);
      // An item drawn twice is left out, so an order may have fewer lines than drawn, but at least
      // one.
      if (std::find(used.begin(), used.end(), i) != used.end()) continue;
      used.push_back(i);
      Item& item = items_[i];
      const VendorLink* link = nullptr;
      for (const auto& vl : item.vendors) {
        if (vendors_[vl.vendor].id == vendor.id) link = &vl;
      }
      if (link == nullptr) continue;
      const std::int64_t qty = rng_.Range(1, 5);
      // Orders count purchase units, stock counts stock units: 3 reels of 500 feet put 1500 on
      // order. The sum in onOrder becomes the item's OnOrder field in WriteItems.
      const std::int64_t stock = qty * link->factor;
      item.onOrder += stock;
      POD = PODETAILRecord{};
      POD.POID = POM.POID;
      POD.DetailID = ++detail;
      POD.ItemID = item.model.id;
      POD.Description = item.model.description;
      POD.Quantity = static_cast<long long>(qty);
      POD.UnitPrice = link->price;
      // Computed in decimals and rounded per line: 3 at 12.3456 is 37.0368, stored as 37.04. The
      // total adds the rounded amounts, so it agrees with the lines.
      POD.ExtPrice = (core::Decimal(static_cast<long long>(qty)) * Money(link->price, 4)).Round(2);
      POD.OpenAmount = POD.ExtPrice;
      POD.PurchaseUnit = link->unit;
      POD.LineType = "Inventory";
      POD.LineFlag = 1;
      POD.Catalog = link->catalog;
      POD.Location = locations_[places_[item.home].location].id;
      POD.Bin = places_[item.home].area;
      POD.StockQuantity = static_cast<long long>(stock);
      // The size of the list numbers the lines without gaps, since repeated items were skipped
      // before they were added.
      POD.LineNo = static_cast<std::uint32_t>(used.size());
      total += POD.ExtPrice;
      writer_.Insert(Access.PODETAIL);
    }
    // The master row is written after its lines because its total is known only now. Its buffer
    // keeps its values meanwhile, as the lines use another one.
    POM.Total = total;
    POM.OpenTotal = total;
    writer_.Insert(Access.POMASTER);
  }
}

// Writes each item with its prices, vendors, units and components. The quantities are summed from
// cells_ and the average cost comes from the open layers, so stock must not move between this
// method and WriteStock.
void Builder::WriteItems() {
  // Discontinued items: a few without stock or commitments are inactive (never a kit's component).
  std::vector<bool> component(items_.size(), false);
  for (const auto& item : items_) {
    for (const auto& [c, qty] : item.model.components) component[c] = true;
  }
  std::vector<std::int64_t> onHand(items_.size(), 0);
  std::vector<std::int64_t> committed(items_.size(), 0);
  // The open cost layers of each item, for its average cost.
  std::vector<std::vector<std::uint32_t>> openLayers(items_.size());
  for (const auto& [key, cell] : cells_) {
    const auto i = static_cast<std::size_t>(key >> kPlaceBits);
    onHand[i] += cell.quantity;
    committed[i] += cell.committed;
  }
  for (std::uint32_t l = 0; l < layers_.size(); ++l) {
    // Layers that are used up carry no value any more and would distort the average.
    if (layers_[l].quantity > layers_[l].used) openLayers[layers_[l].item].push_back(l);
  }

  const core::Date modified = core::MakeDate(12, 1, 2026);
  const core::Time modifiedAt = core::MakeTime(7, 45);
  std::uint32_t priceID = 0, vendorID = 0, unitID = 0, componentID = 0;
  // At least 1, because a catalog of fewer than ten items would otherwise give a step of 0 and a
  // division by zero below.
  const std::size_t step = std::max<std::size_t>(1, items_.size() / 10);
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    const ItemModel& s = item.model;
    // An item on order counts as in use even without stock, and a component must stay active for
    // its kit. The draw stands last, so it is made only for items that qualify.
    if (s.assemblyType == 'N' && !component[i] && onHand[i] == 0 && committed[i] == 0 && item.onOrder == 0 &&
        rng_.Chance(0.5)) {
      item.active = false;
    }
    INM = INMASTERRecord{};
    INM.RecordID = i + 1;
    INM.ItemID = s.id;
    INM.Description = s.description;
    if (s.assemblyType == 'N' && rng_.Chance(0.8)) {
      // A 12-digit UPC: maker prefix, product number and check digit.
      std::string digits =
          "0" + Digits(71000 + static_cast<std::uint64_t>(s.family) * 37 + (s.maker.size() * 11) % 97, 5) +
          Digits(i % 100000, 5);
      int sum = 0;
      // Digits at even positions, counted from 0, weigh three. For 07100000001 the sum is 7 + 3 +
      // 3 = 13, so the check digit is (10 - 3) % 10 = 7.
      for (std::size_t d = 0; d < digits.size(); ++d) sum += (digits[d] - '0') * (d % 2 == 0 ? 3 : 1);
      // The outer remainder turns 10 into 0 when the sum is a multiple of ten, where the result
      // would otherwise not be a digit.
      digits += static_cast<char>('0' + (10 - sum % 10) % 10);
      INM.UPC = core::Decimal::FromString(digits);
    }
    INM.Unit = s.unit;
    if (!s.purchaseUnits.empty()) INM.SellUnit1 = s.purchaseUnits.front().name;
    INM.Quantity = static_cast<long long>(onHand[i]);
    INM.Weight = Round(s.weight, 3);
    INM.Location = locations_[places_[item.home].location].id;
    INM.Bin = places_[item.home].area;
    // Ranked by position, not by sales: of each ten items in a row two are A, three B and five C.
    INM.ABCRanking = i % 10 < 2 ? "A" : (i % 10 < 5 ? "B" : "C");
    // An item that was never received has no last cost and takes the catalog's.
    INM.LastCost = item.lastCost > 0 ? item.lastCost : core::Decimal::FromDouble(s.cost, 4);
    INM.EvalMethod = s.serialized ? "SER" : "FIFO";
    INM.Category = s.category;
    INM.Hazardous = s.hazardous ? 1 : 0;
    INM.GLAccount = s.inventoryAccount;
    INM.IncomeAccount = s.incomeAccount;
    INM.Taxable = 1;
    INM.CostCode = s.costCode;
    INM.OnHand = static_cast<long long>(onHand[i]);
    INM.OnOrder = static_cast<long long>(item.onOrder);
    INM.Committed = static_cast<long long>(committed[i]);
    INM.ReOrderLevel = static_cast<long long>(s.issueQty * 2);
    INM.MinStockingLevel = static_cast<long long>(s.issueQty);
    INM.DefaultPickMethod = s.serialized ? "Serialized" : "FIFO";
    INM.Serialized = s.serialized ? 1 : 0;
    INM.AverageCost = AverageCost(openLayers[i], s.cost).ToDouble();  // a REAL field
    INM.StandardCost = s.cost;
    INM.UD1 = s.maker;
    INM.UD2 = s.makerPart;
    INM.UD3 = s.rating;
    INM.UD4 = s.color;
    if (s.group != Group::kKits && s.group != Group::kConsumables) INM.UD5 = "UL Listed";
    INM.Active = item.active ? 1 : 0;
    INM.AssemblyType = std::string(1, s.assemblyType);
    INM.POSScreenMsg = s.posMessage;
    if (s.unit == "FT") INM.POSPrintMsg = "Cut lengths are not returnable";
    INM.DefaultPurchasePrice = s.cost;
    INM.ModifyDate = modified;
    INM.ModifyTime = modifiedAt;
    INM.DefaultQuantityAR = 1;
    writer_.Insert(Access.INMASTER);

    for (int level = 1; level <= item.levels; ++level) {
      INP = INPRICERecord{};
      INP.RecordID = ++priceID;
      INP.ItemID = s.id;
      INP.Level = static_cast<std::uint8_t>(level);
      INP.Price = item.prices[level - 1];
      INP.Unit = s.unit;
      writer_.Insert(Access.INPRICE);
    }
    for (std::size_t v = 0; v < item.vendors.size(); ++v) {
      const VendorLink& link = item.vendors[v];
      INV = INVENDORRecord{};
      INV.RecordID = ++vendorID;
      INV.ItemID = s.id;
      INV.VendorID = vendors_[link.vendor].id;
      // The order in which the vendors were drawn becomes their priority, starting at 1.
      INV.Priority = static_cast<std::uint8_t>(v + 1);
      INV.Catalog = link.catalog;
      INV.PurchaseUnit = link.unit;
      // Serialized items store 0 here although their link keeps a factor of 1, which
      // OpenPurchaseOrders needs for its multiplication.
      INV.ConversionFactor = s.serialized ? 0 : link.factor;
      INV.Price = link.price;
      INV.MinimumOrder = 1;
      writer_.Insert(Access.INVENDOR);
    }
    for (const auto& pu : s.purchaseUnits) {
      INC = INCNVRTRecord{};
      INC.RecordID = ++unitID;
      INC.ItemID = s.id;
      INC.PurchaseUnit = pu.name;
      INC.ConversionFactor = pu.factor;
      writer_.Insert(Access.INCNVRT);
    }
    for (const auto& [member, qty] : s.components) {
      INA = INASMBLYRecord{};
      INA.RecordID = ++componentID;
      INA.ItemID = s.id;
      // Components are kept as indexes into items_, so the items must stay in the order in which
      // the catalog delivered them.
      INA.MemberItemID = items_[member].model.id;
      INA.Quantity = qty;
      INA.UnitName = items_[member].model.unit;
      writer_.Insert(Access.INASMBLY);
    }
    if ((i + 1) % step == 0 || i + 1 == items_.size()) {
      Progress("Items: " + std::to_string(i + 1) + " of " + std::to_string(items_.size()));
    }
  }
}

void Builder::WriteStock() {
  std::vector<std::uint64_t> keys;
  keys.reserve(cells_.size());
  for (const auto& [key, cell] : cells_) keys.push_back(key);
  // Sorted by item, then place, so the record numbers do not depend on the order in which cells_
  // is walked.
  std::sort(keys.begin(), keys.end());
  Progress("Stock rows: " + std::to_string(keys.size()));
  std::uint32_t id = 0;
  for (std::uint64_t key : keys) {
    const Cell& cell = cells_.at(key);
    const auto item = static_cast<std::uint32_t>(key >> kPlaceBits);
    const auto place = static_cast<std::uint16_t>(key & 0xFFFF);
    // Every stock row equals what its open layers hold.
    std::int64_t open = 0;
    for (std::uint32_t l : cell.layers) open += layers_[l].quantity - layers_[l].used;
    // Cells and layers are updated separately; a difference here means that a movement changed one
    // of them without the other, and the build stops rather than write it.
    if (open != cell.quantity)
      throw std::logic_error("demo stock out of balance for " + items_[item].model.id);
    INI = INITEMRecord{};
    INI.RecordID = ++id;
    INI.ItemID = items_[item].model.id;
    INI.LocationID = locations_[places_[place].location].id;
    INI.BinID = places_[place].area;
    INI.Quantity = static_cast<long long>(cell.quantity);
    INI.Committed = static_cast<long long>(cell.committed);
    writer_.Insert(Access.INITEM);
  }
  Progress("Cost layers: " + std::to_string(layers_.size()));
  for (std::size_t l = 0; l < layers_.size(); ++l) {
    const Layer& layer = layers_[l];
    INPU = INPURCHRecord{};
    INPU.ItemID = items_[layer.item].model.id;
    // Index plus one, the same numbering as in CostLayerOf, so layers_ may only grow at its end.
    INPU.PurchaseID = static_cast<std::uint32_t>(l + 1);
    INPU.Date = layer.date;
    INPU.Quantity = static_cast<long long>(layer.quantity);
    INPU.UnitCost = layer.cost.ToDouble();
    INPU.PurchaseCost = layer.cost.ToDouble();
    INPU.SerialNo = layer.serial;
    INPU.LocationID = locations_[places_[layer.place].location].id;
    INPU.BinID = places_[layer.place].area;
    INPU.QuantityUsed = static_cast<long long>(layer.used);
    // A blank status marks a free layer; any other counts as reserved and is also written as the
    // status itself.
    INPU.QuantityReserved = layer.status == ' ' ? 0 : 1;
    if (layer.status != ' ') INPU.Status = std::string(1, layer.status);
    INPU.DetailID = layer.detail;
    writer_.Insert(Access.INPURCH);
  }
}

void Builder::WriteNotes() {
  const core::Date date = core::MakeDate(10, 14, 2026);
  // Fills and inserts one note. The counter is a member, so numbers continue through all files
  // that have notes.
  auto note = [this](const char* file, const std::string& entity, const char* heading,
                     const std::string& text, core::Date d) {
    NOTE = NOTESRecord{};
    NOTE.RecordID = ++nextNote_;
    NOTE.Date = d;
    NOTE.Heading = heading;
    NOTE.EntityID = entity;
    NOTE.Filename = file;
    NOTE.Note = text;
    writer_.Insert(Access.NOTES);
  };
  const char* const itemNotes[][2] = {
      {"Substitution",
       "Approved equal per engineer's submittal review.\r\nUse on public work only with the\r\nproject's "
       "approval letter on file."},
      {"Vendor Info", "Quote valid through year end.\r\nFreight prepaid on orders over $1,500."},
      {"Installation",
       "Check torque values on the label before\r\ninstallation. Keep instructions with the job file."},
      {"Storage", "Store indoors. Keep reels off the concrete floor."}};
  const std::size_t count = std::max<std::size_t>(5, items_.size() / 200);
  for (std::size_t n = 0; n < count; ++n) {
    const Item& item = items_[rng_.Index(items_.size())];
    // The four texts take turns while the items are drawn freely, so one item may receive more
    // than one note.
    const auto& t = itemNotes[n % std::size(itemNotes)];
    note("INMaster", item.model.id, t[0], t[1], date);
  }
  note("INLoc", locations_[warehouses_[0]].id, "Dock Hours",
       "Receiving dock open 6:30 AM to 3:00 PM.\r\nDeliveries after 2:30 PM need the warehouse manager's OK.",
       date);
  if (!trucks_.empty()) {
    note("INLoc", locations_[trucks_[0]].id, "Inspection",
         "Quarterly inventory count due the first week of January.", date);
  }
  // At most three tickets get a note, and none when there are no unposted ones.
  for (std::size_t t = 0; t < unpostedTickets_.size() && t < 3; ++t) {
    note("INTicket", std::to_string(unpostedTickets_[t]), "Delivery",
         "Deliver to the site trailer before 7:00 AM.\r\nCall the foreman on arrival.",
         unpostedDays_.front());
  }
}

// --- stock --------------------------------------------------------------------------------------------

std::uint16_t Builder::PlaceOf(std::uint16_t location, const std::string& area) const {
  // Looks up the exact area first. The fallback finds the location's first place because places_
  // lists the areas of a location in order.
  auto it = placeIndex_.find({location, area});
  if (it != placeIndex_.end()) return it->second;
  // Areas that a location does not have fall back to its first area.
  for (std::size_t p = 0; p < places_.size(); ++p) {
    if (places_[p].location == location) return static_cast<std::uint16_t>(p);
  }
  throw std::logic_error("demo location without areas");
}

std::uint16_t Builder::TruckPlace(std::uint16_t truck, const Item& item) const {
  return PlaceOf(truck, item.model.truckArea);
}

// Looks without creating, so that probing in PickStock leaves no empty cells behind, which
// WriteStock would write as rows.
Cell* Builder::FindCell(std::uint32_t item, std::uint16_t place) {
  auto it = cells_.find(CellKey(item, place));
  return it == cells_.end() ? nullptr : &it->second;
}

// Creates the cell at first use and enters it once in both indexes that PickStock searches, by
// item and by location. Cells that become empty stay listed, so readers must check the quantity.
Cell& Builder::CellAt(std::uint32_t item, std::uint16_t place) {
  auto [it, inserted] = cells_.try_emplace(CellKey(item, place));
  if (inserted) {
    items_[item].places.push_back(place);
    cellsByLocation_[places_[place].location].push_back(CellKey(item, place));
  }
  return it->second;
}

// Adds a layer at the end of the cell's list and raises the quantity by the same amount, which
// keeps the balance that WriteStock checks. Receipts for a place should come in order of date, as
// the position in the list decides what is consumed first.
void Builder::Receive(std::uint32_t item, std::uint16_t place, std::int64_t qty, const core::Decimal& cost,
                      std::int32_t date) {
  Cell& cell = CellAt(item, place);
  Layer layer;
  layer.item = item;
  layer.date = date;
  layer.quantity = qty;
  layer.cost = cost;
  layer.place = place;
  // Growing this vector may move its elements, so cells remember layers by index instead of by
  // pointer.
  layers_.push_back(layer);
  cell.layers.push_back(static_cast<std::uint32_t>(layers_.size() - 1));
  cell.quantity += qty;
}

// Writes the serial row and returns its id. The number joins the item's prefix, the two-digit year
// and a spaced counter: the first unit, received in 2025, ends in 25-0100007, from 100000 + 1 * 7.
std::uint32_t Builder::NewSerial(const Item& item, std::int32_t date) {
  INS = INSERIALRecord{};
  INS.SerialID = ++nextSerialID_;
  INS.SerialNo = item.model.serialPrefix + Digits(static_cast<std::uint64_t>(core::Year(date) % 100), 2) +
                 "-" + Digits(100000 + nextSerialID_ * 7, 7);
  writer_.Insert(Access.INSERIAL);
  return nextSerialID_;
}

std::uint32_t Builder::ReceiveUnit(std::uint32_t item, std::uint16_t place, const core::Decimal& cost,
                                   std::int32_t date) {
  const std::uint32_t serial = NewSerial(items_[item], date);
  Receive(item, place, 1, cost, date);
  // Receive has just appended the layer, so it is the last one and can take the serial id.
  layers_.back().serial = serial;
  return static_cast<std::uint32_t>(layers_.size() - 1);
}

// Converts a layer to the form the costing library takes. The purchase id is the index plus one,
// which Consume reverses when it applies the result.
in::domain::CostLayer Builder::CostLayerOf(std::uint32_t l) const {
  const Layer& layer = layers_[l];
  in::domain::CostLayer out;
  out.purchaseId = l + 1;
  out.date = core::Date(layer.date);
  out.quantity = static_cast<long long>(layer.quantity);
  out.used = static_cast<long long>(layer.used);
  out.unitCost = layer.cost;
  return out;
}

// Falls back to the standard cost when no layer is open or the library yields no average.
core::Decimal Builder::AverageCost(const std::vector<std::uint32_t>& open, double standard) const {
  if (open.empty()) return core::Decimal::FromDouble(standard, 4);
  std::vector<in::domain::CostLayer> layers;
  layers.reserve(open.size());
  for (std::uint32_t l : open) layers.push_back(CostLayerOf(l));
  return in::domain::OpenLayersAverage(layers).value_or(core::Decimal::FromDouble(standard, 4));
}

// Takes stock from a place, oldest layer first, and returns its unit cost and total cost. The
// quantity must be from 1 to what is on hand, otherwise it throws. With layers of 200 at 0.97 and
// 300 at 1.00, taking 250 uses up the first and 50 of the second: 194 + 50 = 244.
Taken Builder::Consume(std::uint32_t item, std::uint16_t place, std::int64_t qty) {
  Cell& cell = CellAt(item, place);
  if (qty <= 0 || qty > cell.quantity) throw std::logic_error("demo stock taken beyond what is on hand");
  cell.quantity -= qty;
  // The place's layers from the oldest still open, as many as cover the quantity, valued first in,
  // first out by the library's costing.
  std::vector<in::domain::CostLayer> layers;
  std::int64_t covered = 0;
  // Starts at the cursor and stops when the quantity is covered, so a long history of used layers
  // is not walked each time.
  for (std::size_t k = cell.cursor; k < cell.layers.size() && covered < qty; ++k) {
    const Layer& layer = layers_[cell.layers[k]];
    if (layer.used >= layer.quantity) continue;
    layers.push_back(CostLayerOf(cell.layers[k]));
    covered += layer.quantity - layer.used;
  }
  // The cell's quantity allowed the removal but its layers do not cover it, so the two have come
  // apart.
  if (covered < qty) throw std::logic_error("demo cost layers exhausted");
  const in::domain::RemovalValue value = in::domain::ValueRemoval(in::domain::CostingMethod::kFifo, layers,
                                                                  core::Decimal(static_cast<long long>(qty)));
  for (const in::domain::LayerTake& take : value.takes) {
    Layer& layer = layers_[take.purchaseId - 1];
    layer.used += take.quantity.ToInt64();
  }
  // Moves the cursor past layers that are now used up; a partly used one stays under it for the
  // next removal.
  while (cell.cursor < cell.layers.size() &&
         layers_[cell.layers[cell.cursor]].used >= layers_[cell.layers[cell.cursor]].quantity) {
    ++cell.cursor;
  }
  return {value.UnitCost(), value.cost.Round(4)};
}

// Takes the first free unit in the place's list and returns its layer index; reserved units are
// passed over. The index leaves the cell, so the place no longer counts the unit, while the layer
// stays in layers_ with its cost and serial number.
std::uint32_t Builder::ConsumeUnit(std::uint32_t item, std::uint16_t place) {
  Cell& cell = CellAt(item, place);
  for (std::size_t u = 0; u < cell.layers.size(); ++u) {
    const std::uint32_t l = cell.layers[u];
    if (layers_[l].status != ' ') continue;
    cell.layers.erase(cell.layers.begin() + static_cast<std::ptrdiff_t>(u));
    layers_[l].used = 1;
    cell.quantity -= 1;
    return l;
  }
  throw std::logic_error("demo serialized unit missing");
}

// Takes the unit out and then reverses its use. The layer itself moves, so the unit keeps its
// purchase id, date, cost and serial number at the new place.
std::uint32_t Builder::MoveUnit(std::uint32_t item, std::uint16_t from, std::uint16_t to) {
  const std::uint32_t l = ConsumeUnit(item, from);
  layers_[l].used = 0;
  layers_[l].place = to;
  Cell& target = CellAt(item, to);
  target.layers.push_back(l);
  target.quantity += 1;
  return l;
}

// A cost of 10.00 becomes 10.30 after 365 days, before a random spread of 3% either way. Costs
// from one dollar up are rounded to cents, smaller ones to four places.
core::Decimal Builder::CostOn(const Item& item, std::int32_t date) {
  // Prices rise about 3% a year.
  const double years = static_cast<double>(date - core::MakeDate(1, 1, 2025)) / 365.0;
  const double cost = item.model.cost * (1 + 0.03 * years) * rng_.Real(0.97, 1.03);
  return Money(cost, cost >= 1 ? 2 : 4);
}

// Scales the usual issue quantity to the nearest multiple of roundTo, at least one. An issue of
// 120 at scale 2 in steps of 50 is 240 / 50 = 4.8, rounded to 5, hence 250. A cap of 0 means none;
// a cap is applied last, so 230 would give 230, which is no multiple.
std::int64_t Builder::Quantity(const Item& item, double scale, std::int64_t cap) {
  const int round = std::max(1, item.model.roundTo);
  auto qty = static_cast<std::int64_t>(std::llround(item.model.issueQty * scale / round)) * round;
  qty = std::max<std::int64_t>(qty, round);
  if (cap > 0 && qty > cap) qty = cap;
  return qty;
}

// Draws a position in the shuffled list that PrepareItems fills, so it must not be called before
// that.
std::uint32_t Builder::PopularItem() {
  return popular_[rng_.Skewed(popular_.size())];
}

// Chooses the main warehouse about seven times in ten and one of the others otherwise.
std::uint16_t Builder::Warehouse() {
  if (warehouses_.size() == 1 || rng_.Chance(0.7)) return warehouses_[0];
  return warehouses_[1 + rng_.Index(warehouses_.size() - 1)];
}

// Searches a location for an item with stock, first among popular items and then among the
// location's own cells. On false, item and place are unchanged. As the number of tries is limited,
// false does not prove that the location is empty, and callers must cope with it.
bool Builder::PickStock(std::uint16_t location, bool tools, bool free, std::uint32_t& item,
                        std::uint16_t& place) {
  auto usable = [&](std::uint32_t i, std::uint16_t p) {
    // Serialized items qualify only when the caller accepts tools; other items qualify either way.
    if (items_[i].model.serialized && !tools) return false;
    const Cell* cell = FindCell(i, p);
    if (cell == nullptr) return false;
    // With free set, stock promised elsewhere does not count: a serialized item needs a unit with
    // blank status, any other more on hand than committed.
    if (free) {
      if (items_[i].model.serialized) {
        return std::any_of(cell->layers.begin(), cell->layers.end(),
                           [&](std::uint32_t l) { return layers_[l].status == ' '; });
      }
      return cell->quantity - cell->committed > 0;
    }
    return cell->quantity > 0;
  };
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::uint32_t i = PopularItem();
    for (std::uint16_t p : items_[i].places) {
      if (places_[p].location == location && usable(i, p)) {
        item = i, place = p;
        return true;
      }
    }
  }
  // Popular items may not be stocked here, so the second search draws from cells of this location,
  // where only the quantity can still fail.
  const auto& list = cellsByLocation_[location];
  for (int attempt = 0; attempt < 16 && !list.empty(); ++attempt) {
    const std::uint64_t key = rng_.Pick(list);
    const auto i = static_cast<std::uint32_t>(key >> kPlaceBits);
    const auto p = static_cast<std::uint16_t>(key & 0xFFFF);
    if (usable(i, p)) {
      item = i, place = p;
      return true;
    }
  }
  return false;
}

// Uses the item's own code when the job has it open, otherwise the job's first. The job's codes
// end in "M", so the item's code must have the same form to match.
std::string Builder::CostCodeFor(const Job& job, const Item& item) {
  for (const auto& code : job.materialCodes) {
    if (code == item.model.costCode) return code;
  }
  return job.materialCodes.front();
}

void Builder::LineWritten() {
  ++linesWritten_;
  if (linesWritten_ >= nextProgress_) {
    Progress("Ticket lines: " + std::to_string(linesWritten_) + " of " + std::to_string(plan_.ticketLines));
    // Moves the next report on by a twentieth of the plan: 10000 lines report every 500. The
    // minimum of 1 keeps the mark moving for plans under 20 lines.
    nextProgress_ += std::max<std::uint64_t>(1, plan_.ticketLines / 20);
  }
}

}  // namespace plr::demo::detail
