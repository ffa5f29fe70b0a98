// Bundle explosion speed: BuildSourceQ over a bundle of five levels with 1,000 components (every
// row a distinct item with two vendor prices), once with the component file holding only that bundle
// and once with 20,000 component rows of other bundles beside it (a build reads the bundle's rows by
// key, so the time should not change). Beside it, a hand-written SQLite explosion doing the same
// reads (component rows by parent, each member item, its vendors and the preferred vendor's name
// once) and building the same tree; the two sides run in turn, the first alternating.
//
//   bundles_bench [runs]      (default 20; the company is made in a temporary folder and removed)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "plrin/frame/bundle_explosion.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)

namespace {

// Fills the test company through one shared record buffer per table. Each manager is bound to the
// record declared just above it, so a row is written by setting the buffer's fields and calling
// Insert. The records must stay declared before their managers, because members are initialised in
// declaration order.
struct Writer {
  plrdata::INMASTERRecord item;
  data::FileManager items{plrdata::INMASTERSchema(), item};
  plrdata::INASMBLYRecord row;
  data::FileManager rows{plrdata::INASMBLYSchema(), row};
  plrdata::INVENDORRecord vendor;
  data::FileManager vendors{plrdata::INVENDORSchema(), vendor};
  // Component rows inserted so far. Bundle also passes it to Item as the number that varies prices
  // from part to part.
  int made = 0;

  void Item(const std::string& id, bool bundle, int n) {
    // Clearing the buffer first keeps the previous row's fields out of this one.
    item = {};
    item.ItemID = id;
    item.Description = (bundle ? "Bundle " : "Part ") + id;
    item.Unit = "EA";
    item.AssemblyType = bundle ? "B" : "N";
    item.DefaultPurchasePrice = bundle ? 0 : 1 + n % 50;
    items.Insert();
    if (!bundle) {
      // Vendor 1 gets priority 2 and vendor 2 gets priority 1, so the lowest priority is met
      // second and the reader has to replace its first choice. With n = 100 both vendors charge
      // 3.25, while the item's own default price is 1.
      for (int v = 1; v <= 2; ++v) {
        vendor = {};
        vendor.ItemID = id;
        vendor.VendorID = static_cast<std::uint32_t>(v);
        vendor.Priority = static_cast<std::uint8_t>(3 - v);
        vendor.Price = core::Decimal(n % 97) + core::Decimal::FromString("0.25");
        vendors.Insert();
      }
    }
  }
  void Component(const std::string& parent, const std::string& member, int qty) {
    row = {};
    row.ItemID = parent;
    row.MemberItemID = member;
    row.Quantity = qty;
    row.UnitName = "EA";
    rows.Insert();
    ++made;
  }
  // A bundle at `level` (1 .. 4) with `fan[level]` children; level-4 bundles hold parts.
  void Bundle(const std::string& parent, const std::string& id, int level) {
    // Indexed by level, so entry 0 is only a filler. One level-1 bundle gives 1 + 3 + 12 + 60 = 76
    // bundles and 60 * 7 = 420 parts.
    static const int fan[] = {0, 3, 4, 5, 7};
    Item(id, true, made);
    // Levels 1 and 3 are used twice by their parent, levels 2 and 4 once. With 2 of each part, a
    // part at the bottom ends up with 2 * 1 * 2 * 1 * 2 = 8 per root.
    Component(parent, id, 1 + level % 2);
    for (int c = 0; c < fan[level]; ++c) {
      const std::string child = id + "." + std::to_string(c);
      if (level < 4) {
        Bundle(id, child, level + 1);
      } else {
        Item(child, false, made);
        Component(id, child, 2);
      }
    }
  }
};

// The hand-written explosion: the same reads with prepared statements, the same tree in vectors.
class HandExplosion {
 public:
  explicit HandExplosion(const std::filesystem::path& db) {
    db_ = bench::OpenReadOnly(db);
    // Must come before the prepares: SQLite resolves the collations and functions a statement uses
    // while compiling it.
    data::sqlite::RegisterFunctions(db_);
    sqlite3_prepare_v2(db_,
                       "SELECT MemberItemID, Quantity, UnitName, RecordID FROM INASMBLY WHERE ItemID = ?1 "
                       "ORDER BY rowid",
                       -1, &rows_, nullptr);
    sqlite3_prepare_v2(
        db_, "SELECT Description, AssemblyType, DefaultPurchasePrice FROM INMASTER WHERE ItemID = ?1", -1,
        &item_, nullptr);
    sqlite3_prepare_v2(
        db_, "SELECT VendorID, Priority, Price, Catalog FROM INVENDOR WHERE ItemID = ?1 ORDER BY rowid", -1,
        &vendors_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT VendorName FROM APVENDOR WHERE VendorID = ?1", -1, &name_, nullptr);
  }
  ~HandExplosion() {
    // Statements go before the connection, since sqlite3_close refuses to close while any are
    // left. Finalizing a null statement does nothing.
    for (sqlite3_stmt* st : {rows_, item_, vendors_, name_}) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  std::size_t Run(const std::string& root) {
    // The caches last for one run only, so every timed run pays for its own reads.
    nodes_.clear();
    priced_.clear();
    children_.clear();
    std::vector<std::string> path{root};
    Explode(root, 1, 1.0, path);
    // Sorting by path turns the list into tree order. A row ends in "#" and its descendants
    // continue with "|", which sorts later, so "B1#..." precedes "B1|B1.0#...", and that precedes
    // "B2#...".
    std::stable_sort(nodes_.begin(), nodes_.end(),
                     [](const Node& a, const Node& b) { return a.path < b.path; });
    double total = 0;
    // Only rows directly under the root count. Bundles are priced 0 here, so the sum is the eight
    // loose parts at 0.25 to 7.25, which is 30.
    for (const Node& n : nodes_) total += n.level == 1 ? n.quantity * n.price : 0;
    total_ = total;
    return nodes_.size();
  }

 private:
  struct Row {
    std::string member, unit;
    double quantity;
    std::int64_t record;
  };
  struct Priced {
    std::string description, vendorName, catalog;
    bool bundle = false;
    double price = 0;
    std::int64_t vendor = 0;
  };
  struct Node {
    std::string path, text, vendorName;
    int level;
    double quantity, price;
  };
  static std::string Text(sqlite3_stmt* st, int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    // A NULL column becomes an empty string. The byte count is asked for after the text, so it is
    // the length of that same UTF-8 form.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
  }
  // Reads a parent's rows once per run and remembers them, including an empty result.
  const std::vector<Row>& Children(const std::string& parent) {
    auto it = children_.find(parent);
    if (it != children_.end()) return it->second;
    std::vector<Row> rows;
    sqlite3_bind_text(rows_, 1, parent.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(rows_) == SQLITE_ROW) {
      // Quantities are stored as whole ten-thousandths: 20000 is read as 2.
      rows.push_back({Text(rows_, 0), Text(rows_, 2),
                      static_cast<double>(sqlite3_column_int64(rows_, 1)) / 1e4,
                      sqlite3_column_int64(rows_, 3)});
    }
    // A statement has to be reset before it can be bound again for the next parent.
    sqlite3_reset(rows_);
    return children_.emplace(parent, std::move(rows)).first->second;
  }
  // Starts from the item's default price and lets the preferred vendor's price replace it. An id
  // with no item row gives a blank description and is not treated as a bundle.
  const Priced& Price(const std::string& id) {
    auto it = priced_.find(id);
    if (it != priced_.end()) return it->second;
    Priced p;
    sqlite3_bind_text(item_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(item_) == SQLITE_ROW) {
      p.description = Text(item_, 0);
      p.bundle = Text(item_, 1) == "B";
      p.price = data::sqlite::DecodeWide(Text(item_, 2), 15).ToDouble();
    }
    sqlite3_reset(item_);
    // Higher than any priority Writer can store in its 8-bit field, so the first vendor is taken.
    // The strict comparison below then keeps the earlier row on a tie.
    int best = 1000;
    sqlite3_bind_text(vendors_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(vendors_) == SQLITE_ROW) {
      if (sqlite3_column_int(vendors_, 1) < best) {
        best = sqlite3_column_int(vendors_, 1);
        p.vendor = sqlite3_column_int64(vendors_, 0);
        p.price = static_cast<double>(sqlite3_column_int64(vendors_, 2)) / 1e4;
        p.catalog = Text(vendors_, 3);
      }
    }
    sqlite3_reset(vendors_);
    // Zero means that no vendor row was found, so there is no name to look up.
    if (p.vendor != 0) {
      sqlite3_bind_int64(name_, 1, p.vendor);
      if (sqlite3_step(name_) == SQLITE_ROW) p.vendorName = Text(name_, 0);
      sqlite3_reset(name_);
    }
    return priced_.emplace(id, std::move(p)).first->second;
  }
  // Adds one node per component row, depth first. `path` holds the ids from the root down to
  // `parent`, and `quantity` is how many of `parent` one root needs.
  void Explode(const std::string& parent, int level, double quantity, std::vector<std::string>& path) {
    const std::vector<Row> rows = Children(parent);
    for (const Row& r : rows) {
      // The reference stays valid while deeper calls add entries, because unordered_map does not
      // move its elements.
      const Priced& p = Price(r.member);
      Node n;
      n.level = level;
      n.quantity = quantity * r.quantity;
      n.price = p.price;
      n.vendorName = p.vendorName;
      n.text = "(" + r.member + ") " + p.description;
      // Starts at 1 to leave out the root, which every path would share. The record number tells
      // apart two rows of one parent that name the same member.
      for (std::size_t k = 1; k < path.size(); ++k) n.path += path[k] + "|";
      n.path += r.member + "#" + std::to_string(r.record);
      nodes_.push_back(std::move(n));
      // A member already on the path is listed but not opened again, which stops a bundle that
      // contains itself. The level limit caps the depth at five.
      if (p.bundle && level < 5 && std::find(path.begin(), path.end(), r.member) == path.end()) {
        path.push_back(r.member);
        Explode(r.member, level + 1, quantity * r.quantity, path);
        path.pop_back();
      }
    }
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *rows_ = nullptr, *item_ = nullptr, *vendors_ = nullptr, *name_ = nullptr;
  std::unordered_map<std::string, std::vector<Row>> children_;
  std::unordered_map<std::string, Priced> priced_;
  std::vector<Node> nodes_;
  double total_ = 0;
};

// Takes a copy so the caller's order is kept. The list must not be empty, and an even count gives
// the upper middle value: the 11th of 20.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs BuildSourceQ and the hand-written explosion in turn; medians in milliseconds.
void Run(int runs, HandExplosion& hand, double& ours, double& theirs, std::size_t* nodes,
         std::size_t* handNodes) {
  // BuildSourceQ takes no arguments, so the bundle to explode is handed over in these globals.
  plrdata::INM = {};
  plrdata::INM.ItemID = "ROOT";
  plrdata::INM.AssemblyType = "B";
  plrdata::GLOBALREPORTLIMIT = 1;
  std::vector<double> a, b;
  auto time = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    // Alternating the order keeps either side from always running on what the other has just
    // warmed up.
    if (i % 2 == 0) {
      a.push_back(time([] { in::BuildSourceQ(); }));
      b.push_back(time([&] { *handNodes = hand.Run("ROOT"); }));
    } else {
      b.push_back(time([&] { *handNodes = hand.Run("ROOT"); }));
      a.push_back(time([] { in::BuildSourceQ(); }));
    }
  }
  *nodes = in::SourceQ.Rows.size();
  ours = Median(a);
  theirs = Median(b);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so Median has at least one time.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const auto dir =
      std::filesystem::temp_directory_path() / ("plr_items2_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  plrdata::RegisterAllFiles();
  if (data::Company::Open(dir) != data::Status::kOk) {
    std::fprintf(stderr, "%s\n", data::LastError().Message().c_str());
    return 1;
  }
  Writer w;
  {
    data::Transaction tx({w.items, w.rows, w.vendors});
    w.Item("ROOT", true, 0);
    // Two bundles of four levels below them (2 + 6 + 24 + 120 bundles, 840 parts at level 5) and
    // eight loose parts: 1,000 component rows.
    w.Bundle("ROOT", "B1", 1);
    w.Bundle("ROOT", "B2", 1);
    for (int p = 0; p < 8; ++p) {
      w.Item("LOOSE." + std::to_string(p), false, p);
      w.Component("ROOT", "LOOSE." + std::to_string(p), 1);
    }
    tx.Commit();
  }
  // Opened after the commit, because this separate connection sees only committed rows.
  HandExplosion hand(dir / data::Company::kDatabaseName);
  std::size_t nodes = 0, handNodes = 0;
  double ours = 0, theirs = 0;
  Run(runs, hand, ours, theirs, &nodes, &handNodes);
  std::printf(
      "5-level bundle, %d component rows, %zu tree nodes: median %.1f ms per BuildSourceQ, hand-written %.1f "
      "ms (%zu nodes) x%.2f (%d runs)\n",
      w.made, nodes, ours, theirs, handNodes, ours / theirs, runs);
  {
    // Other bundles' rows in the same file: 2,000 bundles of 10 parts each.
    data::Transaction tx({w.items, w.rows, w.vendors});
    // Adds 20,000 rows, bringing `made` to 21,000. They reuse the loose parts, and nothing under
    // ROOT refers to these bundles, so the exploded tree stays the same.
    for (int b = 0; b < 2000; ++b) {
      const std::string id = "OTHER" + std::to_string(b);
      w.Item(id, true, b);
      for (int p = 0; p < 10; ++p) w.Component(id, "LOOSE." + std::to_string(p % 8), 1);
    }
    tx.Commit();
  }
  Run(runs, hand, ours, theirs, &nodes, &handNodes);
  std::printf(
      "same bundle, %d component rows in the file: median %.1f ms per BuildSourceQ, hand-written %.1f ms "
      "x%.2f\n",
      w.made, ours, theirs, ours / theirs);
  data::Company::Close();
  std::error_code ec;
  // The error_code form does not throw, so a failed removal leaves the exit code at 0.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
