/*
 * Builds the list of items a demo company stocks, kits included, from hard-coded product tables
 * and a random generator. One function per product family turns its table into base products;
 * these are dealt out in turns, one per family, and once all are used they come round again as
 * other makers' lines until the wanted count is reached. Tools are appended next, and kits last,
 * because a kit refers to its parts by their position in the list. Draws come from the one
 * generator passed in, so adding, dropping or moving a draw changes the items that follow.
 */
#include "tools/demo/catalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace plr::demo {

namespace {

// A variant appends a dash and two characters, so 22 + 3 gives the 25 characters that BuildCatalog
// checks for at its end.
constexpr std::size_t kMaxBaseIdLength = 22;  // leaves room for a maker suffix "-AB"

// One product of a family, before makers' lines are added.
struct Base {
  // Doubles as the search key for kits: BuildCatalog finds parts by how their id starts, so
  // renaming a product can drop it out of the kits that should contain it. Ids must also be unique
  // across the families.
  std::string id;
  std::string description;
  // Cost of one stocking unit, so per foot for wire and conduit and per piece for most of the
  // rest. It may carry many decimals here, as MakeItem does the rounding.
  double cost = 0;
  double weight = 0;
  int issueQty = 1;
  int roundTo = 1;
  // Each entry is a unit code and how many stocking units it holds, so {"RL", 500} on an item kept
  // in feet is a 500 ft roll. It stays empty for products without a larger pack.
  std::vector<PurchaseUnit> purchaseUnits;
  std::string unit;  // empty: the family's
  // Holds whatever characterises the product: a voltage, an amperage or a trade size. For conduit
  // and fittings it is the size text, which kits compare for equality to get matching parts.
  std::string rating;
  std::string color;
  // A non-empty prefix is the sole thing that makes MakeItem mark the item as serialized; in these
  // tables just the tools set one.
  std::string serialPrefix;
  bool hazardous = false;
  std::string posMessage;
};

// The family functions fill this by position, and all but the first and last fields are strings.
// Swapping two of those fields would still compile and silently put, say, an account into the cost
// code, so change the order here and in every initializer together.
struct Family {
  Group group;
  std::string category;
  std::string inventoryAccount;
  std::string incomeAccount;
  std::string costCode;
  std::string homeArea;
  std::string truckArea;
  std::string unit;
  std::vector<Base> bases;
};

// MakeItem picks from here by a remainder of the list's size, so adding or removing a name
// reassigns makers throughout the catalog. The length of a name matters too: it is taken out of
// the 60 characters of a variant's description.
const std::vector<std::string> kMakers = {
    "Delmont", "Carrow", "Brightline", "Hartwell", "Kestrel", "Norvale",  "Pinecrest", "Sable",
    "Arden",   "Bexley", "Corwin",     "Dunmore",  "Elston",  "Fairlane", "Garrick",   "Holloway",
    "Ivers",   "Jansen", "Kirkland",   "Lumera",   "Marden",  "Nolan",    "Orrin",     "Prescott"};

// std::round takes halves away from zero, so the result is to the nearest cent within what a
// double can represent.
double Round2(double v) {
  return std::round(v * 100.0) / 100.0;
}
double Round4(double v) {
  return std::round(v * 10000.0) / 10000.0;
}

// The code ends up in the item id and the name in the description. The same pair also serves for
// plate finishes and for the colour temperatures of lamps and fixtures.
struct Color {
  const char* code;
  const char* name;
};

// --- families ---------------------------------------------------------------------------------

Family ThhnWire() {
  // The values follow the field order of Family, and the empty braces at the end are the product
  // list filled below.
  Family f{Group::kWire, "Wire & Cable", "1300-00", "4000-00", "16120M", "WIRE-RM", "BED", "FT", {}};
  const char* gauges[] = {"14", "12", "10", "8", "6", "4", "3", "2", "1", "1/0", "2/0", "3/0", "4/0"};
  const double costs[] = {0.085, 0.125, 0.195, 0.36, 0.55, 0.86, 1.08, 1.36, 1.74, 2.18, 2.72, 3.41, 4.28};
  const double weights[] = {0.016, 0.024, 0.037, 0.06, 0.09, 0.14, 0.17, 0.21, 0.27, 0.33, 0.42, 0.52, 0.65};
  const Color colors[] = {{"BLK", "Black"}, {"WHT", "White"},  {"RED", "Red"},    {"BLU", "Blue"},
                          {"GRN", "Green"}, {"YEL", "Yellow"}, {"ORG", "Orange"}, {"BRN", "Brown"},
                          {"GRY", "Gray"},  {"PUR", "Purple"}};
  // The gauge, cost and weight arrays run in parallel, so a new gauge needs an entry at the same
  // place in each of them and a higher loop bound.
  for (int g = 0; g < 13; ++g) {
    // The six thinnest gauges come in all ten colours and the other seven in the first five, which
    // makes 6 x 10 + 7 x 5 = 95 products. The order of the colour table therefore decides which
    // colours the thick wire gets.
    const int colorCount = g < 6 ? 10 : 5;
    for (int c = 0; c < colorCount; ++c) {
      Base b;
      b.id = std::string("WIRE-THHN-") + gauges[g] + "-" + colors[c].code;
      b.description = std::string("THHN/THWN-2 Copper Wire ") + gauges[g] + " AWG " + colors[c].name;
      b.cost = costs[g];
      b.weight = weights[g];
      b.rating = "600V 90C";
      b.color = colors[c].name;
      // Thicker wire is issued in smaller quantities and bought on different packs. The tiers go
      // by position in the gauge list: 14 to 10, then 8 to 2, then 1 to 4/0. Inserting a gauge
      // shifts the limits.
      if (g < 3) {
        b.issueQty = 250, b.roundTo = 50, b.purchaseUnits = {{"RL", 500}, {"SPL", 2500}};
      } else if (g < 8) {
        b.issueQty = 100, b.roundTo = 25, b.purchaseUnits = {{"RL", 500}, {"SPL", 1000}};
      } else {
        b.issueQty = 50, b.roundTo = 10, b.purchaseUnits = {{"REEL", 1000}};
      }
      f.bases.push_back(b);
    }
  }
  return f;
}

Family FeederWire() {
  Family f{Group::kWire, "Wire & Cable", "1300-00", "4000-00", "16120M", "WIRE-RM", "BED", "FT", {}};
  const char* al[] = {"6", "4", "2", "1/0", "2/0", "4/0", "250", "350", "500"};
  const double alCost[] = {0.32, 0.41, 0.55, 0.78, 0.92, 1.25, 1.55, 2.05, 2.80};
  for (int i = 0; i < 9; ++i) {
    Base b;
    // The last three aluminum sizes, from position 6 on, are named in kcmil instead of AWG; in the
    // copper list below this holds for the last entry alone.
    const bool kcmil = i >= 6;
    b.id = std::string("WIRE-XHHW-AL-") + al[i];
    b.description = std::string("XHHW-2 Aluminum Wire ") + al[i] + (kcmil ? " kcmil" : " AWG") + " Black";
    b.cost = alCost[i], b.weight = alCost[i] * 0.2, b.issueQty = 100, b.roundTo = 25;
    b.rating = "600V 90C", b.color = "Black";
    b.purchaseUnits = {{"REEL", 1000}};
    f.bases.push_back(b);
  }
  const char* cu[] = {"6", "4", "2", "1/0", "3/0", "250"};
  const double cuCost[] = {0.62, 0.95, 1.48, 2.30, 3.58, 5.10};
  for (int i = 0; i < 6; ++i) {
    Base b;
    b.id = std::string("WIRE-XHHW-CU-") + cu[i];
    b.description = std::string("XHHW-2 Copper Wire ") + cu[i] + (i == 5 ? " kcmil" : " AWG") + " Black";
    b.cost = cuCost[i], b.weight = cuCost[i] * 0.15, b.issueQty = 100, b.roundTo = 25;
    b.rating = "600V 90C", b.color = "Black";
    b.purchaseUnits = {{"REEL", 1000}};
    f.bases.push_back(b);
  }
  return f;
}

// Three cable types in one family, ten NM, ten MC and four UF sizes. Kits look for "CABLE-MC-",
// "CABLE-NM-12/2" and "CABLE-MC-12/2" at the start of the ids, so those beginnings have to survive
// any renaming.
Family Cable() {
  Family f{Group::kWire, "Wire & Cable", "1300-00", "4000-00", "16120M", "WIRE-RM", "BED", "FT", {}};
  const char* nm[] = {"14/2", "14/3", "12/2", "12/3", "10/2", "10/3", "8/2", "8/3", "6/2", "6/3"};
  const double nmCost[] = {0.42, 0.62, 0.64, 0.92, 1.02, 1.48, 1.75, 2.40, 2.60, 3.50};
  for (int i = 0; i < 10; ++i) {
    Base b;
    b.id = std::string("CABLE-NM-") + nm[i];
    b.description = std::string("NM-B Non-Metallic Cable ") + nm[i] + " with Ground";
    b.cost = nmCost[i], b.weight = nmCost[i] * 0.09, b.issueQty = 100, b.roundTo = 25;
    b.rating = "600V";
    b.purchaseUnits = {{"RL", 250}, {"RL1000", 1000}};
    f.bases.push_back(b);
  }
  const char* mc[] = {"14/2", "14/3", "12/2", "12/3", "12/4", "10/2", "10/3", "10/4", "8/3", "6/3"};
  const double mcCost[] = {0.62, 0.85, 0.78, 1.05, 1.38, 1.25, 1.62, 2.10, 2.95, 4.10};
  for (int i = 0; i < 10; ++i) {
    Base b;
    b.id = std::string("CABLE-MC-") + mc[i];
    b.description = std::string("MC Armored Cable ") + mc[i] + " Aluminum Armor w/ Ground";
    b.cost = mcCost[i], b.weight = mcCost[i] * 0.11, b.issueQty = 100, b.roundTo = 25;
    b.rating = "600V";
    b.purchaseUnits = {{"RL", 250}};
    f.bases.push_back(b);
  }
  const char* uf[] = {"14/2", "12/2", "10/2", "12/3"};
  const double ufCost[] = {0.55, 0.82, 1.30, 1.16};
  for (int i = 0; i < 4; ++i) {
    Base b;
    b.id = std::string("CABLE-UF-") + uf[i];
    b.description = std::string("UF-B Underground Feeder Cable ") + uf[i] + " w/ Ground";
    b.cost = ufCost[i], b.weight = ufCost[i] * 0.1, b.issueQty = 100, b.roundTo = 25;
    b.rating = "600V";
    b.purchaseUnits = {{"RL", 250}};
    f.bases.push_back(b);
  }
  return f;
}

// Gathers data, fire alarm, thermostat, coaxial and speaker cable, 19 products that differ in id,
// text, cost and colour only. The shared values sit in the local helper, so a cable with another
// pack size or weight needs more than a call to it.
Family LowVoltage() {
  Family f{Group::kWire, "Low Voltage Cable", "1300-00", "4000-00", "16700M", "WIRE-RM", "BED", "FT", {}};
  const Color c6[] = {{"BLU", "Blue"},   {"WHT", "White"}, {"GRY", "Gray"},
                      {"YEL", "Yellow"}, {"GRN", "Green"}, {"ORG", "Orange"}};
  // The strings are taken by value so that they can be moved into the product. The family is
  // captured by reference, since the helper has to append to the one that is returned.
  auto add = [&f](std::string id, std::string desc, double cost, std::string color) {
    Base b;
    b.id = std::move(id), b.description = std::move(desc), b.cost = cost, b.weight = 0.02;
    b.issueQty = 250, b.roundTo = 50, b.color = std::move(color);
    b.purchaseUnits = {{"BOX", 1000}};
    f.bases.push_back(b);
  };
  for (const auto& c : c6)
    add(std::string("CABLE-CAT6-") + c.code, std::string("Category 6 UTP Cable CMR 23 AWG ") + c.name, 0.19,
        c.name);
  // The lower and higher category cables reuse the start of the colour table, three and two
  // colours, so reordering that table changes which ones they come in.
  for (int i = 0; i < 3; ++i)
    add(std::string("CABLE-CAT5E-") + c6[i].code,
        std::string("Category 5e UTP Cable CMR 24 AWG ") + c6[i].name, 0.13, c6[i].name);
  for (int i = 0; i < 2; ++i)
    add(std::string("CABLE-CAT6A-") + c6[i].code, std::string("Category 6A UTP Cable CMR ") + c6[i].name,
        0.42, c6[i].name);
  const char* fa[] = {"18/2", "16/2", "14/2"};
  const double faCost[] = {0.18, 0.24, 0.33};
  for (int i = 0; i < 3; ++i)
    add(std::string("CABLE-FPLR-") + fa[i], std::string("FPLR Fire Alarm Cable ") + fa[i] + " Solid Red",
        faCost[i], "Red");
  const char* th[] = {"18/2", "18/5", "18/8"};
  const double thCost[] = {0.09, 0.17, 0.25};
  for (int i = 0; i < 3; ++i)
    add(std::string("CABLE-THERM-") + th[i], std::string("Thermostat Wire ") + th[i] + " Solid Copper",
        thCost[i], "Brown");
  add("CABLE-RG6-BLK", "RG6 Quad Shield Coaxial Cable Black", 0.16, "Black");
  add("CABLE-SPKR-16/2", "Speaker Wire 16/2 Stranded CL2", 0.14, "Clear");
  return f;
}

// Prices every rigid kind as a multiple of the EMT cost of the same size, then adds two flexible
// kinds from their own table. This gives 5 x 10 + 6 rigid and tubing products and 7 x 2 flexible
// ones, 70 in all.
Family Conduit() {
  Family f{Group::kRaceway, "Conduit & Raceway", "1300-00", "4000-00", "16110M", "YARD", "RACK", "FT", {}};
  struct Kind {
    const char* code;
    const char* name;
    double factor;
    // How many sizes of the shared table the kind uses, counted from the smallest; the last kind
    // stops after six, at 2".
    int sizes;
  };
  const Kind kinds[] = {{"EMT", "EMT Conduit", 1.0, 10},
                        {"IMC", "IMC Conduit", 2.1, 10},
                        {"RMC", "Rigid Galvanized Conduit", 2.6, 10},
                        {"PVC40", "PVC Schedule 40 Conduit", 0.75, 10},
                        {"PVC80", "PVC Schedule 80 Conduit", 1.05, 10},
                        {"ENT", "ENT Nonmetallic Tubing", 0.55, 6}};
  const char* codes[] = {"050", "075", "100", "125", "150", "200", "250", "300", "350", "400"};
  const char* names[] = {"1/2\"", "3/4\"",   "1\"", "1-1/4\"", "1-1/2\"",
                         "2\"",   "2-1/2\"", "3\"", "3-1/2\"", "4\""};
  const double emt[] = {0.38, 0.62, 1.02, 1.68, 2.05, 2.62, 4.90, 6.10, 7.80, 8.90};
  for (const auto& k : kinds) {
    for (int s = 0; s < k.sizes; ++s) {
      Base b;
      b.id = std::string("COND-") + k.code + "-" + codes[s];
      b.description = std::string(k.name) + " " + names[s] + " (10 ft lengths)";
      // For example, 2" rigid conduit costs 2.62 x 2.6 = 6.812, which MakeItem later rounds to
      // 6.81. The weight on the next line follows from the unrounded figure.
      b.cost = emt[s] * k.factor;
      b.weight = b.cost * 0.45;
      // Must be spelled exactly as the size names in Fittings, because a conduit run kit compares
      // the two strings to find couplings, connectors and straps that fit.
      b.rating = names[s];
      b.issueQty = s < 3 ? 100 : 40;
      b.roundTo = 10;
      // The code is a character pointer, so it is wrapped in a string to compare the text and not
      // the address. This kind is sold in rolls, hence no mention of 10 ft lengths and no sticks
      // or bundles.
      if (std::string(k.code) == "ENT") {
        b.description = std::string(k.name) + " " + names[s];
        b.purchaseUnits = {{"RL", s < 2 ? 200 : 100}};
      } else {
        // A stick is one 10 ft length. A bundle holds fewer feet as the size grows: 100 up to 1",
        // 50 up to 2" and 20 above that.
        b.purchaseUnits = {{"STK", 10}, {"BDL", s < 3 ? 100 : (s < 6 ? 50 : 20)}};
      }
      f.bases.push_back(b);
    }
  }
  const char* flexCodes[] = {"038", "050", "075", "100", "125", "150", "200"};
  const char* flexNames[] = {"3/8\"", "1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\""};
  const double fmc[] = {0.42, 0.52, 0.68, 1.10, 1.45, 1.85, 2.50};
  for (int s = 0; s < 7; ++s) {
    Base b;
    b.id = std::string("FLEX-FMC-") + flexCodes[s];
    b.description = std::string("Flexible Metal Conduit ") + flexNames[s] + " Steel";
    b.cost = fmc[s], b.weight = fmc[s] * 0.3, b.issueQty = 50, b.roundTo = 25, b.rating = flexNames[s];
    b.purchaseUnits = {{"RL", s < 3 ? 100 : 50}};
    f.bases.push_back(b);
    // push_back stored a copy, so the same object is reused for the liquidtight conduit. Weight,
    // rating, quantities and roll size carry over from the steel one; a value that should differ
    // has to be set again here, as the cost is (0.52 x 1.8 = 0.936 for 1/2").
    b.id = std::string("FLEX-LFMC-") + flexCodes[s];
    b.description = std::string("Liquidtight Flexible Metal Conduit ") + flexNames[s];
    b.cost = fmc[s] * 1.8;
    f.bases.push_back(b);
  }
  return f;
}

// Crosses a list of fitting kinds with a table of eleven sizes, each kind limited to the sizes it
// is made in. That yields 187 products, the largest family, so in each round of makers it is the
// last one still being dealt out.
Family Fittings() {
  Family f{Group::kRaceway, "Fittings", "1300-00", "4000-00", "16110M", "A-01", "SHELF-L", "EA", {}};
  struct Kind {
    const char* prefix;
    const char* name;
    double cost;
    // Both ends are included. Position 0 is 3/8" and position 1 is 1/2", one further along than in
    // the conduit table, which starts at 1/2". Kinds running from 1 to 10 thus cover the same ten
    // sizes as the conduit.
    int first;  // first and last size index used
    int last;
  };
  const Kind kinds[] = {
      {"FTG-EMT-CONN-SS-", "EMT Set Screw Connector", 0.38, 1, 10},
      {"FTG-EMT-CONN-CMP-", "EMT Compression Connector Raintight", 0.78, 1, 10},
      {"FTG-EMT-CPLG-SS-", "EMT Set Screw Coupling", 0.32, 1, 10},
      {"FTG-EMT-CPLG-CMP-", "EMT Compression Coupling Raintight", 0.72, 1, 10},
      {"FTG-PVC-MA-", "PVC Male Terminal Adapter", 0.22, 1, 10},
      {"FTG-PVC-CPLG-", "PVC Coupling", 0.16, 1, 10},
      {"FTG-PVC-ELL90-", "PVC 90 Degree Elbow Sch 40", 0.85, 1, 10},
      {"FTG-RMC-CPLG-", "Rigid Conduit Coupling Galvanized", 0.95, 1, 10},
      {"FTG-RMC-ELL90-", "Rigid Conduit 90 Degree Elbow", 4.20, 1, 10},
      {"FTG-LOCKNUT-", "Steel Locknut", 0.08, 1, 10},
      {"FTG-BUSH-INS-", "Insulating Bushing Plastic", 0.10, 1, 10},
      {"FTG-STRAP1H-", "One Hole Strap EMT/Rigid", 0.09, 1, 10},
      {"FTG-STRAP2H-", "Two Hole Strap EMT", 0.07, 1, 10},
      {"FTG-LB-", "Conduit Body Type LB w/ Cover & Gasket", 3.80, 1, 8},
      {"FTG-LL-", "Conduit Body Type LL w/ Cover & Gasket", 3.80, 1, 8},
      {"FTG-LR-", "Conduit Body Type LR w/ Cover & Gasket", 3.80, 1, 8},
      {"FTG-T-", "Conduit Body Type T w/ Cover & Gasket", 4.60, 1, 8},
      {"FTG-C-", "Conduit Body Type C w/ Cover & Gasket", 3.90, 1, 8},
      {"FTG-FMC-CONN-", "FMC Squeeze Connector", 0.55, 0, 6},
      {"FTG-LFMC-CONN-", "Liquidtight Straight Connector", 1.35, 0, 6},
      {"FTG-MC-CONN-", "MC Cable Snap-In Connector", 0.28, 0, 2},
  };
  const char* codes[] = {"038", "050", "075", "100", "125", "150", "200", "250", "300", "350", "400"};
  const char* names[] = {"3/8\"", "1/2\"",   "3/4\"", "1\"",     "1-1/4\"", "1-1/2\"",
                         "2\"",   "2-1/2\"", "3\"",   "3-1/2\"", "4\""};
  // Multipliers on the kind's cost, which is the price at 1/2" where the factor is 1. A 2" EMT set
  // screw connector comes to 0.38 x 7.2 = 2.736, rounded later to 2.74. This array, the codes,
  // names, boxes and issue quantities must all keep eleven entries in the same order.
  const double scale[] = {0.8, 1, 1.4, 2.2, 3.6, 4.8, 7.2, 16, 22, 30, 38};
  const int boxes[] = {100, 100, 100, 50, 25, 25, 20, 10, 5, 5, 5};
  const int issue[] = {20, 20, 20, 10, 10, 6, 6, 4, 4, 2, 2};
  for (const auto& k : kinds) {
    for (int s = k.first; s <= k.last; ++s) {
      Base b;
      b.id = std::string(k.prefix) + codes[s];
      b.description = std::string(k.name) + " " + names[s];
      b.cost = k.cost * scale[s];
      b.weight = b.cost * 0.12;
      // The size text kits match against the conduit's rating; see Conduit.
      b.rating = names[s];
      b.issueQty = issue[s];
      b.purchaseUnits = {{"BOX", boxes[s]}};
      f.bases.push_back(b);
    }
  }
  return f;
}

// Every row is one product; quantities and packs are not in the table but follow from the cost, so
// a changed price can also change how the item is bought and issued.
Family Boxes() {
  Family f{Group::kBoxes, "Boxes & Covers", "1300-00", "4000-00", "16130M", "A-03", "SHELF-L", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"BOX-4SQ-150D", "4\" Square Box 1-1/2\" Deep w/ Knockouts", 1.45},
      {"BOX-4SQ-212D", "4\" Square Box 2-1/8\" Deep w/ Knockouts", 1.95},
      {"BOX-4SQ-212D-BRKT", "4\" Square Box 2-1/8\" Deep w/ Bracket", 3.10},
      {"BOX-411-212D", "4-11/16\" Square Box 2-1/8\" Deep", 3.40},
      {"BOX-OCT-150D", "4\" Octagon Box 1-1/2\" Deep", 1.35},
      {"BOX-OCT-212D", "4\" Octagon Box 2-1/8\" Deep", 1.80},
      {"BOX-HANDY-1G", "Handy Box 1 Gang 1-7/8\" Deep", 1.20},
      {"BOX-NM-1G", "Non-Metallic Box 1 Gang 18 cu in", 0.42},
      {"BOX-NM-2G", "Non-Metallic Box 2 Gang 32 cu in", 0.85},
      {"BOX-NM-3G", "Non-Metallic Box 3 Gang 53 cu in", 1.60},
      {"BOX-NM-4G", "Non-Metallic Box 4 Gang 68 cu in", 2.45},
      {"BOX-NM-ROUND-4", "Non-Metallic Ceiling Box 4\" Round", 1.10},
      {"BOX-OW-1G", "Old Work Box 1 Gang 20 cu in", 0.78},
      {"BOX-OW-2G", "Old Work Box 2 Gang 34 cu in", 1.45},
      {"BOX-FS-1G-3H", "Weatherproof FS Box 1 Gang Three 1/2\" Hubs", 4.60},
      {"BOX-FS-2G-3H", "Weatherproof FS Box 2 Gang Three 1/2\" Hubs", 8.30},
      {"BOX-FLOOR-1G", "Floor Box 1 Gang Cast Iron Adjustable", 38.00},
      {"BOX-FAN-RATED", "Fan Rated Ceiling Box with Brace", 9.80},
      {"COVER-4SQ-BLANK", "4\" Square Blank Cover Flat", 0.62},
      {"COVER-4SQ-1DUP", "4\" Square Raised Cover One Duplex", 1.10},
      {"COVER-4SQ-2DUP", "4\" Square Raised Cover Two Duplex", 1.20},
      {"COVER-4SQ-1TOG", "4\" Square Raised Cover One Toggle", 1.10},
      {"COVER-4SQ-GFCI", "4\" Square Raised Cover GFCI/Decorator", 1.25},
      {"COVER-OCT-BLANK", "4\" Octagon Blank Cover", 0.55},
      {"COVER-WP-1G-INUSE", "Weatherproof In-Use Cover 1 Gang", 11.50},
      {"COVER-WP-1G-DUP", "Weatherproof Cover 1 Gang Duplex Flip Lid", 3.40},
      {"RING-MUD-1G-050", "Mud Ring 1 Gang 1/2\" Raised", 0.85},
      {"RING-MUD-1G-062", "Mud Ring 1 Gang 5/8\" Raised", 0.92},
      {"RING-MUD-2G-050", "Mud Ring 2 Gang 1/2\" Raised", 1.05},
      {"RING-MUD-2G-062", "Mud Ring 2 Gang 5/8\" Raised", 1.12},
      {"PULLBOX-6X6X4", "Pull Box NEMA 1 6x6x4 Screw Cover", 9.50},
      {"PULLBOX-8X8X4", "Pull Box NEMA 1 8x8x4 Screw Cover", 14.20},
      {"PULLBOX-12X12X4", "Pull Box NEMA 1 12x12x4 Screw Cover", 24.80},
      {"PULLBOX-12X12X6", "Pull Box NEMA 1 12x12x6 Screw Cover", 29.90},
      {"JBOX-3R-8X8X4", "Junction Box NEMA 3R 8x8x4", 22.50},
      {"JBOX-3R-12X12X6", "Junction Box NEMA 3R 12x12x6", 41.00},
  };
  for (const auto& r : rows) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = r.cost * 0.35;
    b.issueQty = r.cost < 5 ? 10 : 2;
    // Cheap boxes come 50 to a pack and mid-priced ones 10. From 15.00 up no pack is set, so a
    // pull box at 14.20 is bought in tens while a junction box at 22.50 has no purchase unit here.
    if (r.cost < 2) {
      b.purchaseUnits = {{"BOX", 50}};
    } else if (r.cost < 15) {
      b.purchaseUnits = {{"BOX", 10}};
    }
    f.bases.push_back(b);
  }
  return f;
}

// The first table is multiplied by four colours, 19 x 4 = 76 products, and the second adds ten
// that come in one version. The beginnings of the ids matter: device kits pick by "RECP-" and
// "SW-" and then choose the wall plate by what follows.
Family Devices() {
  Family f{Group::kDevices, "Wiring Devices", "1300-00", "4000-00", "16140M", "A-04", "SHELF-R", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row colored[] = {
      {"RECP-DUP-15A", "Duplex Receptacle 15A 125V Commercial", 0.95},
      {"RECP-DUP-20A", "Duplex Receptacle 20A 125V Commercial Grade", 2.10},
      {"RECP-TR-15A", "Tamper Resistant Duplex Receptacle 15A", 1.25},
      {"RECP-TR-20A", "Tamper Resistant Duplex Receptacle 20A", 2.60},
      {"RECP-GFCI-15A", "GFCI Receptacle 15A Self-Test TR/WR", 14.50},
      {"RECP-GFCI-20A", "GFCI Receptacle 20A Self-Test TR/WR", 17.20},
      {"RECP-USB-15A", "USB Charger Receptacle 15A Type A/C", 22.00},
      {"RECP-SGL-20A", "Single Receptacle 20A 125V", 2.80},
      {"RECP-HG-20A", "Hospital Grade Duplex Receptacle 20A", 9.60},
      {"RECP-ISO-20A", "Isolated Ground Duplex Receptacle 20A", 8.90},
      {"SW-SP-15A", "Single Pole Toggle Switch 15A", 0.85},
      {"SW-SP-20A", "Single Pole Switch 20A Commercial Grade", 2.40},
      {"SW-3W-20A", "3-Way Switch 20A Commercial Grade", 3.20},
      {"SW-4W-20A", "4-Way Switch 20A Commercial Grade", 9.80},
      {"SW-DEC-SP-15A", "Decorator Rocker Switch Single Pole 15A", 1.60},
      {"SW-DEC-3W-15A", "Decorator Rocker Switch 3-Way 15A", 2.40},
      {"SW-DIM-LED", "LED Dimmer 600W Single Pole/3-Way", 18.50},
      {"SW-OCC-WALL", "Occupancy Sensor Wall Switch PIR", 28.00},
      {"SW-TIMER-60M", "Countdown Timer Switch 60 Minute", 24.00},
  };
  const Color colors[] = {{"WHT", "White"}, {"IVY", "Ivory"}, {"BLK", "Black"}, {"GRY", "Gray"}};
  for (const auto& r : colored) {
    for (const auto& c : colors) {
      Base b;
      b.id = std::string(r.id) + "-" + c.code;
      b.description = std::string(r.name) + " " + c.name;
      b.cost = r.cost, b.weight = 0.2, b.color = c.name;
      b.issueQty = r.cost < 5 ? 10 : 2;
      // A braced list cannot stand as an operand of the conditional operator, so both branches
      // spell out the vector type. Devices from 5.00 up get no case of 100.
      b.purchaseUnits = r.cost < 5 ? std::vector<PurchaseUnit>{{"BOX", 10}, {"CS", 100}}
                                   : std::vector<PurchaseUnit>{{"BOX", 10}};
      f.bases.push_back(b);
    }
  }
  const Row special[] = {
      {"RECP-TWL-L5-20", "Twist Lock Receptacle L5-20R 20A 125V", 11.50},
      {"RECP-TWL-L5-30", "Twist Lock Receptacle L5-30R 30A 125V", 17.80},
      {"RECP-TWL-L6-30", "Twist Lock Receptacle L6-30R 30A 250V", 18.40},
      {"RECP-TWL-L14-30", "Twist Lock Receptacle L14-30R 30A 125/250V", 24.00},
      {"RECP-TWL-L21-30", "Twist Lock Receptacle L21-30R 30A 3 Phase", 32.00},
      {"RECP-DRYER-30A", "Dryer Receptacle 14-30R 30A 125/250V", 9.40},
      {"RECP-RANGE-50A", "Range Receptacle 14-50R 50A 125/250V", 10.80},
      {"PLUG-L5-20", "Twist Lock Plug L5-20P 20A 125V", 9.50},
      {"PLUG-L14-30", "Twist Lock Plug L14-30P 30A 125/250V", 19.50},
      {"CONN-L5-20", "Twist Lock Connector L5-20R 20A 125V", 12.00},
  };
  for (const auto& r : special) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = 0.4, b.issueQty = 2;
    b.purchaseUnits = {{"BOX", 5}};
    f.bases.push_back(b);
  }
  return f;
}

// Crosses ten plate shapes with four finishes. Device kits search for "PLATE-1G-DUP-",
// "PLATE-1G-TOG-" and "PLATE-1G-DEC-" with the closing dash, which works because a finish code is
// appended to every id here.
Family Plates() {
  Family f{Group::kDevices, "Wiring Devices", "1300-00", "4000-00", "16140M", "A-05", "SHELF-R", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"PLATE-1G-DUP", "Wall Plate 1 Gang Duplex", 0.42},
      {"PLATE-1G-TOG", "Wall Plate 1 Gang Toggle", 0.42},
      {"PLATE-1G-DEC", "Wall Plate 1 Gang Decorator", 0.55},
      {"PLATE-1G-BLNK", "Wall Plate 1 Gang Blank", 0.45},
      {"PLATE-2G-DUP", "Wall Plate 2 Gang Duplex", 0.95},
      {"PLATE-2G-TOG", "Wall Plate 2 Gang Toggle", 0.95},
      {"PLATE-2G-DEC", "Wall Plate 2 Gang Decorator", 1.10},
      {"PLATE-2G-TD", "Wall Plate 2 Gang Toggle/Duplex", 0.95},
      {"PLATE-3G-DEC", "Wall Plate 3 Gang Decorator", 1.80},
      {"PLATE-4G-DEC", "Wall Plate 4 Gang Decorator", 2.60},
  };
  const Color finishes[] = {
      {"WHT", "White Nylon"}, {"IVY", "Ivory Nylon"}, {"SS", "Stainless Steel"}, {"BLK", "Black Nylon"}};
  for (const auto& r : rows) {
    for (const auto& c : finishes) {
      Base b;
      b.id = std::string(r.id) + "-" + c.code;
      b.description = std::string(r.name) + " " + c.name;
      // Steel costs 3.2 times the nylon price, so a 0.42 plate becomes 1.344 and ends up at 1.34
      // after rounding.
      b.cost = std::string(c.code) == "SS" ? r.cost * 3.2 : r.cost;
      b.weight = 0.1, b.color = c.name, b.issueQty = 10;
      b.purchaseUnits = {{"BOX", 25}};
      f.bases.push_back(b);
    }
  }
  return f;
}

// Crosses 20 fixtures with four colour temperatures and adds seven exit, emergency and control
// products, 87 in total. The colour field holds the temperature, such as "3000K", not a paint
// colour.
Family Fixtures() {
  Family f{Group::kLighting, "Lighting Fixtures", "1310-00", "4010-00", "16500M", "A-08", "BED", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"FIXT-TROF-2X4-40W", "LED Troffer 2x4 40W 5000 lm", 62.00},
      {"FIXT-TROF-2X2-30W", "LED Troffer 2x2 30W 3600 lm", 54.00},
      {"FIXT-PANEL-2X4-50W", "LED Flat Panel 2x4 50W Dimmable", 78.00},
      {"FIXT-PANEL-1X4-40W", "LED Flat Panel 1x4 40W Dimmable", 58.00},
      {"FIXT-DL-4IN-10W", "LED Canless Downlight 4\" 10W", 14.50},
      {"FIXT-DL-6IN-15W", "LED Canless Downlight 6\" 15W", 18.90},
      {"FIXT-WRAP-4FT-40W", "LED Wraparound 4 ft 40W", 46.00},
      {"FIXT-STRIP-4FT-40W", "LED Strip Light 4 ft 40W", 29.50},
      {"FIXT-STRIP-8FT-80W", "LED Strip Light 8 ft 80W", 58.00},
      {"FIXT-HIBAY-150W", "LED Round High Bay 150W 21000 lm", 142.00},
      {"FIXT-HIBAY-240W", "LED Linear High Bay 240W 33000 lm", 228.00},
      {"FIXT-WPACK-30W", "LED Wall Pack 30W with Photocell", 64.00},
      {"FIXT-WPACK-60W", "LED Wall Pack 60W with Photocell", 96.00},
      {"FIXT-FLOOD-100W", "LED Flood Light 100W Yoke Mount", 118.00},
      {"FIXT-AREA-150W", "LED Area Light 150W Type III", 265.00},
      {"FIXT-VAPOR-4FT-40W", "LED Vapor Tight 4 ft 40W IP65", 74.00},
      {"FIXT-CANOPY-60W", "LED Canopy Light 60W", 132.00},
      {"FIXT-UCAB-24IN", "LED Under Cabinet Light 24\" 10W", 32.00},
      {"FIXT-GARAGE-60W", "LED Parking Garage Fixture 60W", 188.00},
      {"FIXT-JELLY-9W", "LED Jelly Jar 9W Cast Aluminum", 22.00},
  };
  const Color ccts[] = {{"30K", "3000K"}, {"35K", "3500K"}, {"40K", "4000K"}, {"50K", "5000K"}};
  for (const auto& r : rows) {
    for (const auto& c : ccts) {
      Base b;
      // The suffix adds four characters, so an id in the table may have 18 at most.
      // "FIXT-STRIP-4FT-40W" already uses them all and reaches the limit of 22.
      b.id = std::string(r.id) + "-" + c.code;
      b.description = std::string(r.name) + " " + c.name;
      b.cost = r.cost, b.weight = r.cost * 0.12, b.rating = "120-277V", b.color = c.name;
      // Below 60.00 a fixture is issued by fours and cased by fours; from there on it is issued
      // singly and cased in twos. The 58.00 panel falls in the first group and the 62.00 troffer
      // in the second.
      b.issueQty = r.cost < 60 ? 4 : 1;
      b.purchaseUnits = {{"CS", r.cost < 60 ? 4 : 2}};
      f.bases.push_back(b);
    }
  }
  const Row other[] = {
      {"FIXT-EXIT-RED", "LED Exit Sign Red Letters Battery Backup", 24.00},
      {"FIXT-EXIT-GRN", "LED Exit Sign Green Letters Battery Backup", 24.00},
      {"FIXT-EXIT-COMBO", "LED Exit/Emergency Combo Red Letters", 42.00},
      {"FIXT-EMERG-2HEAD", "LED Emergency Light Two Head", 19.50},
      {"FIXT-EMERG-REMOTE", "Remote Emergency Head Weatherproof", 28.00},
      {"FIXT-PHOTOCELL", "Photocell Twist Lock 120-277V", 12.50},
      {"FIXT-OCC-CEIL", "Ceiling Occupancy Sensor Dual Technology", 62.00},
  };
  for (const auto& r : other) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = 3, b.rating = "120-277V", b.issueQty = 2;
    b.purchaseUnits = {{"CS", 6}};
    f.bases.push_back(b);
  }
  return f;
}

// Eight lamps in four colour temperatures each, 32 products. The temperatures start at 2700K,
// unlike those of the fixtures, so the two tables cannot be merged without changing ids.
Family Lamps() {
  Family f{Group::kLighting, "Lamps", "1310-00", "4010-00", "16500M", "A-09", "SHELF-R", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"LAMP-A19-9W", "LED A19 Lamp 9W 800 lm", 2.10},
      {"LAMP-A19-14W", "LED A19 Lamp 14W 1500 lm", 3.40},
      {"LAMP-BR30-11W", "LED BR30 Flood Lamp 11W", 3.80},
      {"LAMP-PAR38-15W", "LED PAR38 Flood Lamp 15W", 7.90},
      {"LAMP-T8-4FT-15W", "LED T8 Tube 4 ft 15W Ballast Bypass", 4.60},
      {"LAMP-T8-2FT-9W", "LED T8 Tube 2 ft 9W", 3.90},
      {"LAMP-CORN-54W", "LED Corn Lamp 54W EX39 Base", 38.00},
      {"LAMP-MR16-7W", "LED MR16 Lamp 7W GU5.3", 4.20},
  };
  const Color ccts[] = {{"27K", "2700K"}, {"30K", "3000K"}, {"40K", "4000K"}, {"50K", "5000K"}};
  for (const auto& r : rows) {
    for (const auto& c : ccts) {
      Base b;
      b.id = std::string(r.id) + "-" + c.code;
      b.description = std::string(r.name) + " " + c.name;
      b.cost = r.cost, b.weight = 0.3, b.color = c.name, b.issueQty = 12;
      b.purchaseUnits = {{"CS", 24}};
      f.bases.push_back(b);
    }
  }
  return f;
}

// Generates 42 plain breakers from poles, amperage and mounting, then adds eight GFCI, AFCI and
// dual function ones from a table. The latter have their own id endings, so they do not clash with
// a plain breaker of the same poles and amperage.
Family Breakers() {
  Family f{
      Group::kDistribution, "Breakers & Panels", "1330-00", "4030-00", "16400M", "A-06", "SHELF-R", "EA", {}};
  // The outer position is the number of poles less one, matching the base costs below it. The
  // lists have 6, 8 and 7 ratings, each built as plug-on and bolt-on.
  const std::vector<std::vector<int>> amps = {
      {15, 20, 25, 30, 40, 50}, {15, 20, 30, 40, 50, 60, 70, 100}, {15, 20, 30, 40, 50, 60, 100}};
  const double poleCost[] = {6.50, 16.00, 62.00};
  for (int p = 0; p < 3; ++p) {
    for (int a : amps[static_cast<std::size_t>(p)]) {
      for (int bolt = 0; bolt < 2; ++bolt) {
        Base b;
        char id[32];
        std::snprintf(id, sizeof id, "BRKR-%dP-%dA-%s", p + 1, a, bolt ? "BOLT" : "PLG");
        b.id = id;
        b.description = "Circuit Breaker " + std::to_string(p + 1) + " Pole " + std::to_string(a) + "A " +
                        (p == 0 ? "120V" : "240V") + (bolt ? " Bolt-On" : " Plug-On");
        // Cost rises with the amperage and nearly doubles for bolt-on: two poles at 60 A bolt-on
        // give 16.00 x 1.6 x 1.9 = 48.64.
        b.cost = poleCost[p] * (1 + a / 100.0) * (bolt ? 1.9 : 1.0);
        b.weight = 0.4 * (p + 1), b.rating = std::to_string(a) + "A", b.issueQty = p == 0 ? 4 : 1;
        if (p == 0 && !bolt) b.purchaseUnits = {{"BOX", 10}};
        f.bases.push_back(b);
      }
    }
  }
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row special[] = {
      {"BRKR-1P-15A-GFCI", "GFCI Circuit Breaker 1 Pole 15A", 46.00},
      {"BRKR-1P-20A-GFCI", "GFCI Circuit Breaker 1 Pole 20A", 48.00},
      {"BRKR-2P-20A-GFCI", "GFCI Circuit Breaker 2 Pole 20A", 98.00},
      {"BRKR-2P-30A-GFCI", "GFCI Circuit Breaker 2 Pole 30A", 104.00},
      {"BRKR-1P-15A-AFCI", "Combination AFCI Breaker 1 Pole 15A", 40.00},
      {"BRKR-1P-20A-AFCI", "Combination AFCI Breaker 1 Pole 20A", 42.00},
      {"BRKR-1P-15A-DFCI", "Dual Function AFCI/GFCI Breaker 1P 15A", 54.00},
      {"BRKR-1P-20A-DFCI", "Dual Function AFCI/GFCI Breaker 1P 20A", 56.00},
  };
  for (const auto& r : special) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = 0.5, b.issueQty = 2;
    f.bases.push_back(b);
  }
  return f;
}

// Panels, switches, meters, transformers and fuses in a single table. Panel and service kits take
// their main part from here by the id beginnings "PANEL-" and "METER-", and further parts by
// "GNDBAR-" and "DISC-".
Family Distribution() {
  Family f{
      Group::kDistribution, "Breakers & Panels", "1330-00", "4030-00", "16400M", "A-07", "BED", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"PANEL-100A-20SP-MLO", "Load Center 100A 20 Space Main Lug", 92.00},
      {"PANEL-100A-24SP-MB", "Load Center 100A 24 Space Main Breaker", 145.00},
      {"PANEL-125A-24SP-MLO", "Load Center 125A 24 Space Main Lug", 110.00},
      {"PANEL-200A-40SP-MB", "Load Center 200A 40 Space Main Breaker", 265.00},
      {"PANEL-200A-42SP-MB-3P", "Panelboard 200A 42 Circuit 3 Phase Main Breaker", 1480.00},
      {"PANEL-225A-42SP-MLO3P", "Panelboard 225A 42 Circuit 3 Phase Main Lug", 1260.00},
      {"PANEL-400A-42SP-MB3P", "Panelboard 400A 42 Circuit 3 Phase Main Breaker", 3650.00},
      {"DISC-30A-FUS-3R", "Safety Switch 30A 240V Fusible NEMA 3R", 118.00},
      {"DISC-60A-FUS-3R", "Safety Switch 60A 240V Fusible NEMA 3R", 168.00},
      {"DISC-60A-NF-3R", "Safety Switch 60A 240V Non-Fusible NEMA 3R", 104.00},
      {"DISC-100A-FUS-3R", "Safety Switch 100A 240V Fusible NEMA 3R", 322.00},
      {"DISC-200A-FUS-3R", "Safety Switch 200A 240V Fusible NEMA 3R", 598.00},
      {"DISC-AC-60A-NF", "AC Disconnect 60A Non-Fusible Pullout", 14.50},
      {"DISC-AC-60A-FUS", "AC Disconnect 60A Fusible Pullout", 21.00},
      {"METER-200A-RING", "Meter Socket 200A Ringless OH/UG", 78.00},
      {"METER-MAIN-200A", "Meter Main Combination 200A 40 Space", 398.00},
      {"XFMR-15KVA-480-208", "Dry Type Transformer 15 kVA 480-208Y/120V", 1650.00},
      {"XFMR-30KVA-480-208", "Dry Type Transformer 30 kVA 480-208Y/120V", 2380.00},
      {"XFMR-45KVA-480-208", "Dry Type Transformer 45 kVA 480-208Y/120V", 2960.00},
      {"XFMR-75KVA-480-208", "Dry Type Transformer 75 kVA 480-208Y/120V", 4420.00},
      {"FUSE-RK5-30A", "Fuse Class RK5 Time Delay 30A 250V", 4.80},
      {"FUSE-RK5-60A", "Fuse Class RK5 Time Delay 60A 250V", 9.60},
      {"FUSE-RK5-100A", "Fuse Class RK5 Time Delay 100A 250V", 21.00},
      {"FUSE-J-30A", "Fuse Class J Time Delay 30A 600V", 11.50},
      {"FUSE-J-60A", "Fuse Class J Time Delay 60A 600V", 19.00},
      {"GNDBAR-15T", "Ground Bar Kit 15 Terminal", 7.50},
      {"SURGE-PANEL-1P", "Surge Protective Device Type 2 120/240V", 118.00},
  };
  for (const auto& r : rows) {
    Base b;
    // Weight is estimated from the cost and capped at 400. No present row gets that far: the
    // dearest, at 4420.00, comes to 4420 x 0.08 + 1 = 354.6.
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = std::min(400.0, r.cost * 0.08 + 1);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    // Fuses are issued in threes and boxed in tens; everything else here is issued singly.
    const bool fuse = std::string(r.id).rfind("FUSE", 0) == 0;
    b.issueQty = fuse ? 3 : 1;
    if (fuse) b.purchaseUnits = {{"BOX", 10}};
    f.bases.push_back(b);
  }
  return f;
}

Family Support() {
  Family f{
      Group::kSupport, "Fasteners & Support", "1300-00", "4000-00", "16050M", "A-10", "SHELF-L", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
    // Pieces per box; 0 means there is no pack, and the loop below then leaves the purchase units
    // empty.
    int box;
  };
  const Row rows[] = {
      {"ANCHOR-WEDGE-1/4X2-1/4", "Wedge Anchor 1/4 x 2-1/4 Zinc", 0.18, 100},
      {"ANCHOR-WEDGE-3/8X3", "Wedge Anchor 3/8 x 3 Zinc", 0.32, 50},
      {"ANCHOR-WEDGE-3/8X5", "Wedge Anchor 3/8 x 5 Zinc", 0.48, 50},
      {"ANCHOR-WEDGE-1/2X4", "Wedge Anchor 1/2 x 4 Zinc", 0.62, 25},
      {"ANCHOR-WEDGE-1/2X6", "Wedge Anchor 1/2 x 6 Zinc", 0.86, 25},
      {"ANCHOR-DROPIN-1/4", "Drop-In Anchor 1/4-20", 0.22, 100},
      {"ANCHOR-DROPIN-3/8", "Drop-In Anchor 3/8-16", 0.30, 50},
      {"ANCHOR-DROPIN-1/2", "Drop-In Anchor 1/2-13", 0.52, 50},
      {"ANCHOR-SCREW-1/4X134", "Concrete Screw Anchor 1/4 x 1-3/4 Hex", 0.15, 100},
      {"ROD-ALL-1/4-10FT", "All Thread Rod 1/4-20 x 10 ft Zinc", 3.10, 0},
      {"ROD-ALL-3/8-10FT", "All Thread Rod 3/8-16 x 10 ft Zinc", 4.60, 0},
      {"ROD-ALL-1/2-10FT", "All Thread Rod 1/2-13 x 10 ft Zinc", 8.20, 0},
      {"STRUT-158-10FT-PG", "Strut Channel 1-5/8 x 1-5/8 x 10 ft Pre-Galv", 28.00, 0},
      {"STRUT-158-10FT-SLT", "Strut Channel 1-5/8 Slotted 10 ft", 31.00, 0},
      {"STRUT-13/16-10FT", "Strut Channel 1-5/8 x 13/16 x 10 ft", 19.50, 0},
      {"STRUT-NUT-3/8", "Strut Spring Nut 3/8-16", 0.48, 100},
      {"STRUT-NUT-1/2", "Strut Spring Nut 1/2-13", 0.62, 100},
      {"STRUT-CLAMP-075", "Strut Pipe Clamp 3/4\" EMT", 0.55, 50},
      {"STRUT-CLAMP-100", "Strut Pipe Clamp 1\" EMT", 0.62, 50},
      {"STRUT-CLAMP-200", "Strut Pipe Clamp 2\" EMT", 0.95, 25},
      {"BEAM-CLAMP-3/8", "Beam Clamp for 3/8 Rod", 1.10, 25},
      {"BEAM-CLAMP-1/2", "Beam Clamp for 1/2 Rod", 1.65, 25},
      {"NUT-HEX-3/8", "Hex Nut 3/8-16 Zinc", 0.04, 100},
      {"NUT-HEX-1/2", "Hex Nut 1/2-13 Zinc", 0.07, 100},
      {"WASHER-FENDER-3/8", "Fender Washer 3/8 x 1-1/2 Zinc", 0.06, 100},
      {"SCREW-TEK-8X3/4", "Self-Drilling Screw #8 x 3/4 Hex Washer", 0.03, 100},
      {"SCREW-TEK-10X1", "Self-Drilling Screw #10 x 1 Hex Washer", 0.04, 100},
      {"SCREW-WOOD-10X1-1/2", "Wood Screw #10 x 1-1/2 Phillips", 0.05, 100},
      {"SCREW-GND-10-32X3/4", "Green Ground Screw 10-32 x 3/4", 0.06, 100},
      {"TIE-CABLE-8IN-BLK", "Cable Tie 8\" 50 lb UV Black", 0.03, 100},
      {"TIE-CABLE-14IN-BLK", "Cable Tie 14\" 50 lb UV Black", 0.07, 100},
      {"TIE-CABLE-8IN-NAT", "Cable Tie 8\" 50 lb Natural", 0.025, 100},
      {"CLIP-BATWING-075", "Conduit Clip Batwing 3/4\" EMT", 0.22, 100},
      {"CLIP-ROD-3/8-EMT", "Rod Hanger Clip 3/8 Rod to EMT", 0.68, 50},
  };
  for (const auto& r : rows) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = r.cost * 0.2;
    b.issueQty = r.cost < 1 ? 25 : 4;
    if (r.box > 0) b.purchaseUnits = {{"BOX", r.box}};
    f.bases.push_back(b);
  }
  return f;
}

// Rods, clamps and connectors by the piece, followed by bare copper wire by the foot. Service kits
// draw from both halves through the beginnings "GRD-ROD-", "GRD-CLAMP-" and "WIRE-BARE-CU-".
Family Grounding() {
  Family f{Group::kSupport, "Grounding", "1300-00", "4000-00", "16450M", "A-11", "SHELF-L", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
  };
  const Row rows[] = {
      {"GRD-ROD-5/8X8", "Ground Rod 5/8\" x 8 ft Copper Bonded", 14.50},
      {"GRD-ROD-3/4X10", "Ground Rod 3/4\" x 10 ft Copper Bonded", 32.00},
      {"GRD-CLAMP-5/8", "Ground Rod Clamp 5/8\" Bronze", 2.40},
      {"GRD-CLAMP-3/4", "Ground Rod Clamp 3/4\" Bronze", 3.10},
      {"GRD-CLAMP-PIPE-1", "Ground Clamp Water Pipe 1/2\"-1\"", 3.60},
      {"GRD-BUSH-100", "Grounding Bushing 1\" Insulated", 6.80},
      {"GRD-BUSH-200", "Grounding Bushing 2\" Insulated", 12.40},
      {"GRD-BUSH-400", "Grounding Bushing 4\" Insulated", 34.00},
      {"GRD-LUG-1/0", "Lay-In Ground Lug 1/0-14 Tin Plated", 3.80},
      {"GRD-TESTWELL", "Ground Test Well 9\" Polymer", 28.00},
      {"GRD-BRIDGE-IB", "Intersystem Bonding Bridge", 7.20},
      {"GRD-SPLITBOLT-4", "Split Bolt Connector #4", 2.20},
      {"GRD-SPLITBOLT-2", "Split Bolt Connector #2", 3.10},
  };
  for (const auto& r : rows) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = r.cost * 0.2, b.issueQty = 2;
    f.bases.push_back(b);
  }
  const char* bare[] = {"8", "6", "4", "2", "1/0"};
  const double bareCost[] = {0.28, 0.42, 0.68, 1.05, 1.68};
  for (int i = 0; i < 5; ++i) {
    Base b;
    b.id = std::string("WIRE-BARE-CU-") + bare[i];
    b.description = std::string("Bare Copper Wire ") + bare[i] + " AWG " + (i < 2 ? "Solid" : "Stranded");
    // The family counts in pieces, so the wire has to override the unit; its cost, its issue
    // quantity and the 500 of its roll are all in feet.
    b.cost = bareCost[i], b.weight = bareCost[i] * 0.18, b.unit = "FT", b.issueQty = 50, b.roundTo = 10;
    b.purchaseUnits = {{"RL", 500}};
    f.bases.push_back(b);
  }
  return f;
}

// Tape in ten colours, kept by the roll instead of by the piece, then a mixed table of small
// supplies. The "WIRENUT-" products go into whip, device and fixture kits.
Family Consumables() {
  Family f{Group::kConsumables, "Consumables", "1300-00", "4000-00", "16050M", "A-12", "SHELF-L", "EA", {}};
  const Color tape[] = {{"BLK", "Black"}, {"RED", "Red"},   {"BLU", "Blue"},   {"YEL", "Yellow"},
                        {"GRN", "Green"}, {"WHT", "White"}, {"ORG", "Orange"}, {"BRN", "Brown"},
                        {"GRY", "Gray"},  {"PUR", "Purple"}};
  for (const auto& c : tape) {
    Base b;
    b.id = std::string("TAPE-ELEC-") + c.code;
    b.description = std::string("Vinyl Electrical Tape 3/4\" x 66 ft ") + c.name;
    b.cost = 0.95, b.weight = 0.1, b.color = c.name, b.issueQty = 10, b.unit = "RL";
    b.purchaseUnits = {{"CS", 100}};
    f.bases.push_back(b);
  }
  struct Row {
    const char* id;
    const char* name;
    double cost;
    int box;
    bool hazardous;
  };
  const Row rows[] = {
      {"TAPE-RUBBER-SPLICE", "Rubber Splicing Tape 3/4\" x 30 ft", 6.20, 0, false},
      {"TAPE-MASTIC", "Mastic Tape 1-1/2\" x 10 ft", 9.40, 0, false},
      {"WIRENUT-GRY", "Twist-On Wire Connector Gray 22-16 AWG", 0.03, 100, false},
      {"WIRENUT-BLU", "Twist-On Wire Connector Blue 22-14 AWG", 0.04, 100, false},
      {"WIRENUT-ORG", "Twist-On Wire Connector Orange 22-14 AWG", 0.04, 100, false},
      {"WIRENUT-YEL", "Twist-On Wire Connector Yellow 18-12 AWG", 0.05, 100, false},
      {"WIRENUT-RED", "Twist-On Wire Connector Red 18-10 AWG", 0.07, 100, false},
      {"WIRENUT-TAN", "Twist-On Wire Connector Tan 14-8 AWG", 0.09, 100, false},
      {"WIRENUT-GRN-GND", "Green Grounding Wire Connector", 0.10, 100, false},
      {"CONN-PUSH-3P", "Push-In Wire Connector 3 Port", 0.12, 100, false},
      {"CONN-LEVER-3P", "Lever Nut Wire Connector 3 Port", 0.38, 50, false},
      {"CONN-LEVER-5P", "Lever Nut Wire Connector 5 Port", 0.55, 50, false},
      {"LUBE-PULL-1QT", "Cable Pulling Lubricant 1 Quart", 8.50, 0, false},
      {"LUBE-PULL-1GAL", "Cable Pulling Lubricant 1 Gallon", 21.00, 0, false},
      {"PULLSTR-2500FT", "Pull String Polyester 2500 ft", 34.00, 0, false},
      {"PULLSTR-6500FT", "Pull Line 6500 ft 1250 lb", 98.00, 0, false},
      {"FIRECAULK-10OZ", "Fire Barrier Sealant 10.1 oz Red", 11.20, 12, false},
      {"FIREFOAM-12OZ", "Fire Barrier Foam Aerosol 12 oz", 16.80, 12, true},
      {"FIREPUTTY-PAD", "Fire Putty Pad 7 x 7", 8.40, 0, false},
      {"LABEL-TAPE-12MM", "Label Tape 12 mm Black on White", 18.50, 0, false},
      {"MARKER-WIRE-BOOK", "Wire Marker Book 0-9", 9.80, 0, false},
      {"BIT-STEP-7/8", "Step Drill Bit 1/4\"-7/8\"", 24.00, 0, false},
      {"BLADE-BAND-14T", "Portable Band Saw Blade 14 TPI", 9.50, 0, false},
      {"BLADE-RECIP-9IN", "Reciprocating Saw Blade 9\" Metal 5 Pack", 12.50, 0, false},
      {"LUG-CU-1/0-1H", "Copper Compression Lug 1/0 One Hole", 2.80, 10, false},
      {"LUG-CU-4/0-2H", "Copper Compression Lug 4/0 Two Hole", 7.40, 10, false},
      {"LUG-MECH-2/0", "Mechanical Lug 2/0-14 Aluminum", 2.10, 10, false},
      {"BATT-AA-24PK", "Alkaline Battery AA 24 Pack", 13.50, 0, false},
      {"GLOVE-WORK-L", "Work Gloves Leather Large", 6.20, 12, false},
      {"GLASSES-SAFETY", "Safety Glasses Clear Anti-Fog", 2.40, 12, false},
  };
  for (const auto& r : rows) {
    Base b;
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = 0.2, b.hazardous = r.hazardous;
    b.issueQty = r.cost < 1 ? 50 : 2;
    // Packs of 100 are called bags and smaller ones boxes; 0 leaves the product without a pack.
    if (r.box > 0) b.purchaseUnits = {{r.box >= 100 ? "BAG" : "BOX", r.box}};
    // The wording fits the one hazardous row, which is an aerosol. A hazardous product of another
    // kind would need a message of its own.
    if (r.hazardous) b.posMessage = "Aerosol - keep below 120F, no air shipment";
    f.bases.push_back(b);
  }
  return f;
}

// Kept out of the main list of families so that BuildCatalog can set the share of tools separately
// and kits never contain one. Each row's serial prefix makes the item serialized.
Family Tools() {
  Family f{Group::kTools, "Tools", "1320-00", "4020-00", "16010M", "TOOLCRIB", "CAB", "EA", {}};
  struct Row {
    const char* id;
    const char* name;
    double cost;
    const char* prefix;
  };
  const Row rows[] = {
      {"TOOL-DRILL-18V", "Cordless Drill/Driver 18V Kit", 189.00, "DD"},
      {"TOOL-IMPACT-18V", "Cordless Impact Driver 18V Kit", 205.00, "ID"},
      {"TOOL-HAMDRILL-18V", "Cordless Hammer Drill 18V Kit", 245.00, "HD"},
      {"TOOL-ROTOHAM-SDS", "Rotary Hammer SDS-Plus 1\"", 329.00, "RH"},
      {"TOOL-BANDSAW-PORT", "Cordless Portable Band Saw", 389.00, "BS"},
      {"TOOL-RECIP-18V", "Cordless Reciprocating Saw 18V", 219.00, "RS"},
      {"TOOL-BENDER-HYD", "Hydraulic Conduit Bender 1/2\"-2\"", 4850.00, "HB"},
      {"TOOL-BENDER-ELEC", "Electric Conduit Bender 1/2\"-1-1/4\"", 6200.00, "EB"},
      {"TOOL-KO-HYD-SET", "Hydraulic Knockout Set 1/2\"-4\"", 1480.00, "KO"},
      {"TOOL-CRIMP-12T", "Battery Crimping Tool 12 Ton", 2350.00, "CR"},
      {"TOOL-FISHTAPE-PWR", "Power Fish Tape 240 ft", 890.00, "FT"},
      {"TOOL-PULLER-6K", "Cable Puller 6000 lb", 5400.00, "CP"},
      {"TOOL-METER-CLAMP", "Clamp Meter True RMS 600A", 214.00, "CM"},
      {"TOOL-METER-INSUL", "Insulation Resistance Tester 1000V", 1290.00, "IR"},
      {"TOOL-LASER-ROT", "Rotary Laser Level Kit", 1150.00, "RL"},
      {"TOOL-THREADER-PWR", "Power Pipe Threader 1/2\"-2\"", 3250.00, "PT"},
      {"TOOL-GEN-7500W", "Portable Generator 7500W", 1180.00, "GN"},
      {"TOOL-LIFT-MATL", "Material Lift 18 ft 650 lb", 2680.00, "ML"},
      {"TOOL-CUTTER-CABLE", "Battery Cable Cutter 750 kcmil", 1760.00, "CC"},
      {"TOOL-LOCATOR", "Underground Cable Locator", 1640.00, "UL"},
  };
  for (const auto& r : rows) {
    Base b;
    // An estimate from the cost, 189.00 x 0.02 + 4 = 7.78 for the drill, with a ceiling of 250
    // that no present row reaches.
    b.id = r.id, b.description = r.name, b.cost = r.cost, b.weight = std::min(250.0, r.cost * 0.02 + 4);
    b.issueQty = 1, b.serialPrefix = r.prefix;
    f.bases.push_back(b);
  }
  return f;
}

// Maker suffix of variant v (1 = "AA", 2 = "AB", ... 676 = "ZZ"; then two characters of which at
// least one is a digit: 677 = "A0", ...), so a million items still fit two characters.
constexpr std::uint32_t kVariantCodes = 36 * 36;
// The number must be at least 1, since v - 1 is unsigned and would wrap for 0; MakeItem gives
// variant 0 no suffix. Pairs of letters are counted in base 26, so v = 28 gives n = 27 and "BB".
std::string VariantCode(std::uint32_t v) {
  const std::uint32_t n = v - 1;
  std::string code;
  if (n < 26 * 26) {
    code += static_cast<char>('A' + n / 26);
    code += static_cast<char>('A' + n % 26);
    return code;
  }
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Walks the 36 x 36 grid of pairs, skips the 676 made of letters alone and stops at the k-th of
  // the other 620. For v = 677, k is 0 and the first pair not skipped is "A0"; v = 1296 is the
  // last, "99". Beyond that the loops run out and the empty string is returned, which is why
  // TakeRoundRobin stops there.
  std::uint32_t k = n - 26 * 26;
  for (std::uint32_t a = 0; a < 36; ++a) {
    for (std::uint32_t b = 0; b < 36; ++b) {
      if (a < 26 && b < 26) continue;
      if (k-- == 0) return {kChars[a], kChars[b]};
    }
  }
  return code;
}

// Counts bytes, which equals characters as long as the tables stay plain ASCII.
std::string Cut(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : s.substr(0, n);
}

// Turns a base product into an item. Variant 0 is the product as listed; higher ones get a suffix
// on the id, the maker's name in the description and a varied cost. The parameter `serial` is a
// running number of the item that spreads the makers, not a serial number of a tool. Variants draw
// from the generator twice, for cost and part number, and variant 0 once.
ItemModel MakeItem(const Family& f, int familyIndex, const Base& b, std::uint32_t variant, Rng& rng,
                   std::uint32_t serial) {
  ItemModel s;
  s.id = variant == 0 ? b.id : b.id + "-" + VariantCode(variant);
  s.unit = b.unit.empty() ? f.unit : b.unit;
  s.category = f.category;
  s.inventoryAccount = f.inventoryAccount;
  s.incomeAccount = f.incomeAccount;
  s.costCode = f.costCode;
  s.homeArea = f.homeArea;
  s.truckArea = f.truckArea;
  s.group = f.group;
  s.family = familyIndex;
  s.rating = b.rating;
  s.color = b.color;
  s.serialPrefix = b.serialPrefix;
  s.posMessage = b.posMessage;
  s.hazardous = b.hazardous;
  s.serialized = !b.serialPrefix.empty();
  s.issueQty = b.issueQty;
  s.roundTo = b.roundTo;
  s.purchaseUnits = b.purchaseUnits;
  s.weight = b.weight;
  // The running number moves the maker on by one from item to item, and the other terms shift the
  // start per family and round. Variant 1 of family 2 with running number 5 gives 1 + 14 + 5 = 20,
  // the name at position 20 counted from 0.
  const std::size_t makerIndex =
      (variant + static_cast<std::uint32_t>(familyIndex) * 7 + serial) % kMakers.size();
  s.maker = kMakers[makerIndex];
  if (variant == 0) {
    s.description = b.description;
    s.cost = b.cost;
  } else {
    const std::string tail = ", " + s.maker;
    // The base text is shortened, not the maker, so variants stay distinguishable. A ten-letter
    // name makes a tail of 12 and leaves 48 characters for the product.
    s.description = Cut(b.description, 60 - tail.size()) + tail;
    // A product listed at 2.00 thus costs between 1.70 and 2.50 from another maker.
    s.cost = b.cost * rng.Real(0.85, 1.25);
  }
  // Costs below 1.00 keep four decimals because cents would distort them: a cable tie at 0.025
  // would change by a fifth.
  s.cost = s.cost >= 1 ? Round2(s.cost) : Round4(s.cost);
  // Keeps the cost positive should a table entry or the rounding yield nothing; the cheapest
  // product today, 0.025 x 0.85, stays well above it.
  if (s.cost <= 0) s.cost = 0.01;
  char part[24];
  // The first three letters of the maker and five digits with leading zeros. The digits are random
  // and not checked, so two items may share a part number.
  std::snprintf(part, sizeof part, "%.3s-%05u", s.maker.c_str(), static_cast<unsigned>(rng.Below(100000)));
  s.makerPart = part;
  // toupper is undefined for negative values other than EOF, and a plain char can be negative,
  // hence the detour through unsigned char.
  for (auto& c : s.makerPart) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes `count` items from the families in turn: each family's products in a shuffled order, then
// the next makers' lines of every product.
std::vector<ItemModel> TakeRoundRobin(const std::vector<Family>& families, int firstFamily,
                                      std::uint32_t count, Rng& rng) {
  // Products the kits are made of come first, one of each kind, so that even a small company can
  // build its kits from the right parts.
  static const char* const kEssential[] = {
      "CABLE-MC-",    "CABLE-NM-12/2", "COND-EMT-",     "FTG-MC-CONN-",  "FTG-EMT-CPLG-", "FTG-EMT-CONN-",
      "FTG-STRAP1H-", "BOX-NM-1G",     "PLATE-1G-DUP-", "PLATE-1G-TOG-", "PLATE-1G-DEC-", "RECP-DUP-",
      "SW-SP-",       "FIXT-TROF-",    "PANEL-",        "GNDBAR-",       "METER-",        "DISC-",
      "BRKR-1P-",     "GRD-ROD-",      "GRD-CLAMP-",    "WIRE-BARE-CU-", "WIRENUT-"};
  // One permutation of base positions per family. The bases themselves stay in place, and the same
  // permutation serves every round of makers.
  std::vector<std::vector<std::size_t>> orders;
  for (const auto& f : families) {
    std::vector<std::size_t> order(f.bases.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    rng.Shuffle(order);
    std::size_t front = 0;
    // For each prefix the first match not yet placed moves to the front, directly behind those
    // placed before. Prefixes that do not occur in the family change nothing, and the remaining
    // products keep their shuffled order.
    for (const char* prefix : kEssential) {
      for (std::size_t i = front; i < order.size(); ++i) {
        if (f.bases[order[i]].id.rfind(prefix, 0) == 0) {
          // Moves the one entry at i to `front` and shifts those between back by one: with front 0
          // and i 2, {5, 2, 9, 7} becomes {9, 5, 2, 7}. A swap would disturb the shuffled order of
          // the rest.
          std::rotate(order.begin() + static_cast<std::ptrdiff_t>(front),
                      order.begin() + static_cast<std::ptrdiff_t>(i),
                      order.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          ++front;
          break;
        }
      }
    }
    orders.push_back(std::move(order));
  }
  std::vector<ItemModel> out;
  out.reserve(count);
  std::vector<std::size_t> next(families.size(), 0);
  std::uint32_t variant = 0;
  std::uint32_t serial = 0;
  // Each pass takes one product from every family that has some left. With 25 items from 16
  // families, the first pass serves all of them and the second only the first nine. Once a pass
  // finds nothing, the variant goes up and all families start again.
  while (out.size() < count) {
    bool any = false;
    for (std::size_t fi = 0; fi < families.size() && out.size() < count; ++fi) {
      // Small families run out early and sit out the rest of the round, so late in a round the
      // items come from the large ones.
      if (next[fi] >= families[fi].bases.size()) continue;
      any = true;
      const Base& b = families[fi].bases[orders[fi][next[fi]++]];
      out.push_back(MakeItem(families[fi], firstFamily + static_cast<int>(fi), b, variant, rng, serial++));
    }
    if (!any) {
      ++variant;
      // Codes exist for variants 1 to 1296, so only the next one is refused. The largest catalog
      // needs 950,000 plain items from 860 products and gets by with variant 1104.
      if (variant > kVariantCodes) throw std::invalid_argument("too many items for the demo catalog");
      std::fill(next.begin(), next.end(), 0);
    }
  }
  return out;
}

// --- kits ---------------------------------------------------------------------------------------

enum KitType { kWhip, kDeviceKit, kPanel, kFixtureKit, kConduitRun, kServiceKit, kRoomKit, kKitTypes };

// The type goes unchanged into the item's assemblyType; 'A' also raises the cost of the kit by 12
// percent in BuildCatalog.
struct KitPlan {
  const char* prefix;
  const char* title;
  char type;
};
// Indexed by KitType, so the entries must follow the order of that enum.
const KitPlan kKitPlans[kKitTypes] = {
    {"ASM-MC-WHIP-", "MC Whip Assembly 6 ft - ", 'A'}, {"KIT-DEVICE-", "Device Kit - ", 'B'},
    {"ASM-PANEL-", "Panel Assembly - ", 'A'},          {"KIT-FIXTURE-", "Fixture Install Kit - ", 'B'},
    {"KIT-EMT-RUN-", "EMT Run Kit 100 ft - ", 'B'},    {"KIT-SERVICE-", "Service Entrance Kit - ", 'B'},
    {"KIT-ROOM-", "Room Rough-In Kit - ", 'B'},
};

}  // namespace

// Has to repeat the category texts of the families and of the kits letter for letter; a new
// category must be added here as well. The static list is built on the first call and lives until
// the program ends, so the reference stays valid.
const std::vector<std::string>& Categories() {
  static const std::vector<std::string> categories = {"Wire & Cable",
                                                      "Low Voltage Cable",
                                                      "Conduit & Raceway",
                                                      "Fittings",
                                                      "Boxes & Covers",
                                                      "Wiring Devices",
                                                      "Lighting Fixtures",
                                                      "Lamps",
                                                      "Breakers & Panels",
                                                      "Fasteners & Support",
                                                      "Grounding",
                                                      "Consumables",
                                                      "Tools",
                                                      "Kits & Assemblies"};
  return categories;
}

// Returns exactly `count` items: plain ones first, then tools, then kits. The order is part of the
// result, because the components of a kit are positions in this vector; sorting or removing items
// afterwards would make them point at the wrong parts. Throws invalid_argument for a count out of
// range and logic_error when the tables break the length or uniqueness rules.
std::vector<ItemModel> BuildCatalog(Rng& rng, std::uint32_t count) {
  if (count < 40 || count > 1000000)
    throw std::invalid_argument("the demo catalog holds 40 to 1,000,000 items");
  // A family's number is its position in this list. It steers the choice of makers and must agree
  // with the enum of family indexes further down.
  const std::vector<Family> families = {ThhnWire(),     FeederWire(), Cable(),     LowVoltage(),
                                        Conduit(),      Fittings(),   Boxes(),     Devices(),
                                        Plates(),       Fixtures(),   Lamps(),     Breakers(),
                                        Distribution(), Support(),    Grounding(), Consumables()};
  const std::vector<Family> tools = {Tools()};
  // Checks the tables up front, whatever the count, so an overlong entry shows up even when a
  // small company would not have used it. Variant 0 keeps its description uncut, which is why the
  // 60 characters are enforced here.
  for (const auto* list : {&families, &tools}) {
    for (const auto& f : *list) {
      for (const auto& b : f.bases) {
        if (b.id.size() > kMaxBaseIdLength || b.description.size() > 60) {
          throw std::logic_error("demo catalog entry too long: " + b.id);
        }
      }
    }
  }

  // For 1000 items this gives 20 tools, 30 kits and 950 plain items. The minimums decide for small
  // companies: 40 items split into 6 tools, 9 kits and 25 plain ones, still enough for one of each
  // of the 16 families.
  const std::uint32_t toolCount = std::max<std::uint32_t>(6, count / 50);
  const std::uint32_t kitCount = std::max<std::uint32_t>(kKitTypes + 2, count * 3 / 100);
  const std::uint32_t plainCount = count - toolCount - kitCount;

  std::vector<ItemModel> items = TakeRoundRobin(families, 0, plainCount, rng);
  // Tools get the number after the last plain family, 16, so byFamily below, which covers the
  // plain part of the list, has no place for them.
  std::vector<ItemModel> toolItems = TakeRoundRobin(tools, static_cast<int>(families.size()), toolCount, rng);
  for (auto& t : toolItems) items.push_back(std::move(t));

  // Plain items by family, for choosing kit components.
  std::vector<std::vector<std::uint32_t>> byFamily(families.size());
  for (std::uint32_t i = 0; i < plainCount; ++i)
    byFamily[static_cast<std::size_t>(items[i].family)].push_back(i);
  // Joins the given families and draws evenly over their items, so a large family weighs more. The
  // fallback to any plain item covers an empty pool, which cannot occur while every family has at
  // least one item.
  auto pick = [&](std::initializer_list<int> fams) -> std::uint32_t {
    std::vector<std::uint32_t> pool;
    for (int fi : fams) {
      const auto& v = byFamily[static_cast<std::size_t>(fi)];
      pool.insert(pool.end(), v.begin(), v.end());
    }
    if (pool.empty()) return static_cast<std::uint32_t>(rng.Below(plainCount));
    return rng.Pick(pool);
  };
  // Plain items whose id starts with a prefix (computed once per prefix).
  std::map<std::string, std::vector<std::uint32_t>> byPrefix;
  // A search passes over all plain items, up to 950,000, and up to 30,000 kits ask for several
  // prefixes each, so results are kept. The returned reference stays valid when further prefixes
  // are added, because a map does not move its entries. Kits are never found, as the search ends
  // at plainCount.
  auto withPrefix = [&](const std::string& prefix) -> const std::vector<std::uint32_t>& {
    auto it = byPrefix.find(prefix);
    if (it == byPrefix.end()) {
      std::vector<std::uint32_t> found;
      for (std::uint32_t i = 0; i < plainCount; ++i) {
        if (items[i].id.rfind(prefix, 0) == 0) found.push_back(i);
      }
      it = byPrefix.emplace(prefix, std::move(found)).first;
    }
    return it->second;
  };
  // An item whose id starts with one of the prefixes (of the same rating when one is given and some
  // have it); an item of the family when none does.
  auto pickLike = [&](std::initializer_list<const char*> prefixes, int family,
                      const std::string& rating = {}) {
    std::vector<std::uint32_t> pool;
    // The lists are simply joined, so prefixes in one call should not overlap; an item matching
    // two of them would be twice as likely to be drawn.
    for (const char* p : prefixes) {
      const auto& v = withPrefix(p);
      pool.insert(pool.end(), v.begin(), v.end());
    }
    if (!rating.empty()) {
      std::vector<std::uint32_t> same;
      for (std::uint32_t i : pool) {
        if (items[i].rating == rating) same.push_back(i);
      }
      // The narrower choice replaces the pool only if something is left. A small catalog may lack
      // a fitting in the conduit's size, and the kit then takes the right kind in another size.
      if (!same.empty()) pool.swap(same);
    }
    return pool.empty() ? pick({family}) : rng.Pick(pool);
  };
  // Family indexes in `families`.
  enum {
    // These numbers are positions, so a family inserted into the list above needs its entry at the
    // same place here; otherwise the fallbacks draw from the wrong family.
    fThhn,
    fFeeder,
    fCable,
    fLowVoltage,
    fConduit,
    fFittings,
    fBoxes,
    fDevices,
    fPlates,
    fFixtures,
    fLamps,
    fBreakers,
    fDistribution,
    fSupport,
    fGrounding,
    fConsumables
  };

  // Holds the positions of the kits finished so far, so that later kits can contain them.
  std::vector<std::vector<std::uint32_t>> kitsByType(kKitTypes);
  std::vector<std::uint32_t> sequence(kKitTypes, 0);
  const int kitFamily = static_cast<int>(families.size() + tools.size());
  // The types take turns, which gives one of each among the first seven kits. Whips come before
  // fixture kits, and device and fixture kits before room kits, so a nested kit is always already
  // in the list. Components therefore point backwards and cannot form a cycle.
  for (std::uint32_t k = 0; k < kitCount; ++k) {
    const auto type = static_cast<KitType>(k % kKitTypes);
    const KitPlan& plan = kKitPlans[type];
    ItemModel s;
    std::vector<std::pair<std::uint32_t, double>> parts;
    // Adds to the quantity if the item is already a part, so that an item appears once per kit. A
    // panel that draws the same breaker with 1 and then 2 ends up with a single line of 3.
    auto add = [&parts](std::uint32_t item, double qty) {
      for (auto& p : parts) {
        if (p.first == item) {
          p.second += qty;
          return;
        }
      }
      parts.emplace_back(item, qty);
    };
    // The part that gives the kit its description and cost code, as a position in `items`.
    std::uint32_t main = 0;
    switch (type) {
      case kWhip:
        main = pickLike({"CABLE-MC-"}, fCable);
        // Cable is kept in feet, so this is the 6 ft of the whip's title.
        add(main, 6);
        add(pickLike({"FTG-MC-CONN-"}, fFittings), 2);
        add(pickLike({"WIRENUT-"}, fConsumables), 3);
        break;
      case kDeviceKit: {
        add(pickLike({"BOX-NM-1G", "BOX-4SQ-", "BOX-HANDY-", "BOX-OW-1G"}, fBoxes), 1);
        main = pickLike({"RECP-", "SW-"}, fDevices);
        add(main, 1);
        // A reference into `items`, valid only until the vector grows. That is the case here,
        // since the kit is appended at the end of the pass.
        const std::string& device = items[main].id;
        // Rocker switches, GFCI and USB receptacles, dimmers, sensors and timers take the
        // decorator plate. Of the rest, switches get the toggle plate and everything else the
        // duplex plate, so a new device with a rectangular face must be added to this test.
        const bool decorator = device.rfind("SW-DEC", 0) == 0 || device.rfind("RECP-GFCI", 0) == 0 ||
                               device.rfind("RECP-USB", 0) == 0 || device.rfind("SW-DIM", 0) == 0 ||
                               device.rfind("SW-OCC", 0) == 0 || device.rfind("SW-TIMER", 0) == 0;
        const char* plate =
            decorator ? "PLATE-1G-DEC-" : (device.rfind("SW-", 0) == 0 ? "PLATE-1G-TOG-" : "PLATE-1G-DUP-");
        add(pickLike({plate}, fPlates), 1);
        add(pickLike({"WIRENUT-"}, fConsumables), 3);
        break;
      }
      case kPanel: {
        main = pickLike({"PANEL-"}, fDistribution);
        add(main, 1);
        const int breakers = rng.Int(4, 8);
        // Draws may repeat a breaker, so the kit can have fewer breaker lines than draws; the
        // helper adds the quantities up.
        for (int i = 0; i < breakers; ++i) add(pickLike({"BRKR-"}, fBreakers), rng.Int(1, 2));
        add(pickLike({"GNDBAR-"}, fDistribution), 1);
        break;
      }
      case kFixtureKit:
        main = pickLike({"FIXT-TROF-", "FIXT-PANEL-", "FIXT-DL-", "FIXT-WRAP-", "FIXT-STRIP-", "FIXT-HIBAY-",
                         "FIXT-VAPOR-"},
                        fFixtures);
        add(main, 1);
        // Normally uses a finished whip, which makes this a kit within a kit. The loose cable is
        // for the case that the order of the types changes and no whip exists yet.
        if (!kitsByType[kWhip].empty()) {
          add(rng.Pick(kitsByType[kWhip]), 1);
        } else {
          add(pickLike({"CABLE-MC-"}, fCable), 8);
        }
        add(pickLike({"WIRENUT-"}, fConsumables), 4);
        break;
      case kConduitRun: {
        main = pickLike({"COND-EMT-"}, fConduit);
        add(main, 100);
        // The conduit's size text narrows the three kinds of fitting below. A run of 100 ft is ten
        // 10 ft lengths, hence ten couplings and ten straps, with two connectors for the ends.
        const std::string size = items[main].rating;
        add(pickLike({"FTG-EMT-CPLG-"}, fFittings, size), 10);
        add(pickLike({"FTG-EMT-CONN-"}, fFittings, size), 2);
        add(pickLike({"FTG-STRAP1H-"}, fFittings, size), 10);
        break;
      }
      case kServiceKit:
        main = pickLike({"METER-"}, fDistribution);
        add(main, 1);
        add(pickLike({"DISC-"}, fDistribution), 1);
        add(pickLike({"GRD-ROD-"}, fGrounding), 2);
        add(pickLike({"GRD-CLAMP-"}, fGrounding), 2);
        add(pickLike({"WIRE-BARE-CU-"}, fGrounding), 20);
        add(pickLike({"WIRE-XHHW-", "WIRE-THHN-"}, fThhn), 30);
        break;
      case kRoomKit:
        // Contains four of one device kit and, when there is one, two of a fixture kit, which
        // itself holds a whip. The kit thus nests up to three levels deep.
        main =
            kitsByType[kDeviceKit].empty() ? pickLike({"RECP-"}, fDevices) : rng.Pick(kitsByType[kDeviceKit]);
        add(main, 4);
        if (!kitsByType[kFixtureKit].empty()) add(rng.Pick(kitsByType[kFixtureKit]), 2);
        add(pickLike({"CABLE-NM-12/2", "CABLE-MC-12/2"}, fCable), 150);
        break;
      // The remainder above never yields this value; the case just completes the switch over the
      // enum.
      case kKitTypes:
        break;
    }
    char id[32];
    // Each type counts from 1 with at least four digits. The largest catalog has 30,000 kits,
    // about 4,286 per type, so the ids stay at 16 characters or fewer.
    std::snprintf(id, sizeof id, "%s%04u", plan.prefix, static_cast<unsigned>(++sequence[type]));
    s.id = id;
    std::string mainDescription = items[main].description;
    const std::string nested = kKitPlans[kDeviceKit].title;
    // In a room kit the main part is itself a device kit, and its title would otherwise stand in
    // the middle of the new one. Cutting it off leaves the device's name right behind the room
    // kit's title.
    if (mainDescription.rfind(nested, 0) == 0) mainDescription.erase(0, nested.size());
    s.description = Cut(plan.title + mainDescription, 60);
    s.unit = "EA";
    s.category = "Kits & Assemblies";
    s.inventoryAccount = "1300-00";
    s.incomeAccount = "4000-00";
    s.costCode = items[main].costCode;
    s.homeArea = "STAGING";
    s.truckArea = "BED";
    s.group = Group::kKits;
    s.family = kitFamily;
    s.assemblyType = plan.type;
    s.maker = "In-house";
    s.issueQty = 1;
    double cost = 0;
    double weight = 0;
    // Nested kits have their cost by now, labour included. A whip of 6 ft of cable at 0.78, two
    // connectors at 0.224 and three wire nuts at 0.05 sums to 5.278; times 1.12 that is 5.911,
    // stored as 5.91.
    for (const auto& [item, qty] : parts) {
      cost += items[item].cost * qty;
      weight += items[item].weight * qty;
    }
    s.cost = Round2(plan.type == 'A' ? cost * 1.12 : cost);  // assemblies carry the shop's build labour
    s.weight = weight;
    // Moved only after the loop above has read the parts; from here on the local list must not be
    // used.
    s.components = std::move(parts);
    // Taken before the append, when the size is still the position the kit is about to get.
    const auto index = static_cast<std::uint32_t>(items.size());
    items.push_back(std::move(s));
    kitsByType[type].push_back(index);
  }

  // Covers all three parts of the list together. A duplicate would come from two table rows
  // sharing an id, or from a listed id that equals another one plus a maker suffix.
  std::set<std::string> seen;
  for (const auto& it : items) {
    if (it.id.size() > 25 || !seen.insert(it.id).second)
      throw std::logic_error("demo catalog id clash: " + it.id);
  }
  return items;
}

}  // namespace plr::demo
