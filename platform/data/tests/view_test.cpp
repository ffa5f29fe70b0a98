#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <thread>

#include "platform/core/text.h"
#include "platform/data/db.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"

namespace plr::data::testing {
namespace {

// The entries [from, to) of list.
std::vector<std::string> Slice(const std::vector<std::string>& list, std::size_t from, std::size_t to) {
  return {list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to)};
}

class ViewTest : public CompanyTest {
 protected:
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};

  void AddPrice(std::string_view id, int level, const char* amount) {
    prices_.Clear();
    price_.ItemID = id;
    price_.Level = static_cast<std::uint8_t>(level);
    price_.Price = core::Decimal::FromString(amount);
    ASSERT_EQ(prices_.TryInsert(), Status::kOk);
  }

  static std::vector<std::string> Ids(const View& v, const std::vector<ViewRow>& rows,
                                      const char* field = "IT:ItemID") {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(detail::ValueAsString(v.Value(r, field)));
    return out;
  }

  // The definitions of the list order indexes of `table` (the server's as it keeps them: it has an
  // index under each name).
  std::vector<std::string> OrderIndexes(const std::string& table) {
    std::vector<std::string> indexes;
    if (OnServer()) {
      db::Connection* c = db::ThreadConnection({table, "Reading"});
      EXPECT_NE(c, nullptr);
      if (c == nullptr) return indexes;
      db::Statement st;
      EXPECT_EQ(
          c->Prepare("SELECT i.sql FROM plr_indexes AS i JOIN pg_indexes AS p ON p.indexname = i.name AND "
                     "p.schemaname = current_schema() WHERE i.name LIKE '" +
                         table + ":order%' ORDER BY i.name COLLATE \"C\"",
                     st),
          db::kOk);
      while (st->Step() == db::kRow) indexes.emplace_back(st->ColumnText(0));
      return indexes;
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((folder_ / Company::kDatabaseName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT sql FROM sqlite_master WHERE type = 'index' AND name LIKE '" + table +
                            ":order%' ORDER BY name";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
      indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return indexes;
  }

  // Every row of the view in its order, read in pages of `page` after each other.
  static std::vector<std::string> AllPages(View& v, std::size_t page, const char* field = "IT:ItemID") {
    std::vector<ViewRow> rows;
    EXPECT_EQ(v.FirstPage(page, rows), Status::kOk);
    std::vector<std::string> all;
    while (!rows.empty()) {
      for (const auto& id : Ids(v, rows, field)) all.push_back(id);
      const Position last = rows.back().position;
      EXPECT_EQ(v.PageAfter(last, page, rows), Status::kOk);
    }
    return all;
  }
};

TEST_P(ViewTest, OuterJoinKeepsRowsWithoutAMatchAndInnerJoinDropsThem) {
  AddItem(items_, "A");
  AddItem(items_, "B");
  AddItem(items_, "C");
  AddPrice("A", 1, "1.5");
  AddPrice("A", 2, "1.25");
  AddPrice("C", 1, "3");

  View outer(items_);
  outer.Join(prices_, {{"PR:ItemID", "IT:ItemID"}, {"PR:Level", core::Value(std::int64_t{1})}})
      .Order("KeyItemID");
  std::vector<ViewRow> rows;
  ASSERT_EQ(outer.FirstPage(10, rows), Status::kOk);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Ids(outer, rows), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(std::get<core::Decimal>(outer.Value(rows[0], "PR:Price")), core::Decimal::FromString("1.5"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outer.Value(rows[1], "PR:Price")))
      << "no price row for B";

  // Streaming fills the buffers; a file without a matching row gets a cleared buffer.
  ASSERT_EQ(outer.Open(), Status::kOk);
  ASSERT_EQ(outer.TryNext(), Status::kOk);
  EXPECT_EQ(price_.Price.value(), core::Decimal::FromString("1.5"));
  EXPECT_NE(prices_.CurrentRowId(), 0);
  ASSERT_EQ(outer.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "B");
  EXPECT_TRUE(price_.ItemID.IsBlank());
  EXPECT_EQ(prices_.CurrentRowId(), 0);
  ASSERT_EQ(outer.TryNext(), Status::kOk);
  EXPECT_EQ(outer.TryNext(), Status::kEndOfFile);

  // Ordered by a field of the joined file: a row without a match orders as a blank price.
  outer.Order("-PR:Price,IT:ItemID");
  ASSERT_EQ(outer.FirstPage(2, rows), Status::kOk);
  EXPECT_EQ(Ids(outer, rows), (std::vector<std::string>{"C", "A"}));
  ASSERT_EQ(outer.PageAfter(rows.back().position, 2, rows), Status::kOk);
  EXPECT_EQ(Ids(outer, rows), (std::vector<std::string>{"B"}));
  ASSERT_EQ(outer.PageBefore(rows.back().position, 5, rows), Status::kOk);
  EXPECT_EQ(Ids(outer, rows), (std::vector<std::string>{"C", "A"}));
  // Filters read such a row as its cleared buffer does.
  outer.Order("KeyItemID").Filter("PR:Price = 0");
  ASSERT_EQ(outer.FirstPage(5, rows), Status::kOk);
  EXPECT_EQ(Ids(outer, rows), (std::vector<std::string>{"B"}));

  View inner(items_);
  inner.Join(prices_, {{"PR:ItemID", "IT:ItemID"}}, JoinKind::kInner).Order("KeyItemID");
  ASSERT_EQ(inner.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(inner, rows), (std::vector<std::string>{"A", "A", "C"})) << "one row per price";
  std::int64_t count = 0;
  ASSERT_EQ(inner.Count(count), Status::kOk);
  EXPECT_EQ(count, 3);
  // Paging through repeated primary rows keeps each joined row once.
  ASSERT_EQ(inner.FirstPage(1, rows), Status::kOk);
  std::vector<std::string> levels;
  while (!rows.empty()) {
    levels.push_back(detail::ValueAsString(inner.Value(rows[0], "PR:Level")));
    const Position p = rows[0].position;
    ASSERT_EQ(inner.PageAfter(p, 1, rows), Status::kOk);
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"1", "2", "1"}));
}

TEST_P(ViewTest, OrderTermsWithUpperAndDescending) {
  AddItem(items_, "b", "", "0", "", "1");
  AddItem(items_, "B", "", "0", "", "5");
  AddItem(items_, "a", "", "0", "", "2");
  AddItem(items_, "C", "", "0", "", "0");
  AddItem(items_, "A", "", "0", "", "3");
  View v(items_);
  v.Order("+UPPER(IT:ITEMID),-IT:ONORDER");
  std::vector<ViewRow> rows;
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"A", "a", "B", "b", "C"}));
  v.Order("-UPPER(IT:ItemID), IT:OnOrder");
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"C", "b", "B", "a", "A"}));
  v.Order("IT:ItemID");
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"A", "B", "C", "a", "b"}));

  // Only fields of the view are accepted.
  View narrow(items_);
  narrow.Fields({"IT:ItemID", "IT:Description"});
  EXPECT_THROW(narrow.Order("-IT:OnOrder"), ViewError);
  EXPECT_THROW(narrow.Order("+UPPER(XX:ItemID)"), ViewError);
  EXPECT_NO_THROW(narrow.Order("+UPPER(IT:DESCRIPTION)"));
  ASSERT_EQ(narrow.FirstPage(10, rows), Status::kOk);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].values.size(), 2u);
}

// Every way of loading pages agrees with the order computed here, through duplicates of the order
// values, at both ends and around any position.
TEST_P(ViewTest, PagesAroundAnyPositionMatchTheFullOrder) {
  struct Expect {
    std::string id;
    std::string category;
    int onOrder;
  };
  std::vector<Expect> all;
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    for (int i = 0; i < 120; ++i) {
      const std::string id = "i" + std::to_string(i);
      // Categories equal without regard to case make long runs of ties, kept in file order.
      const std::string category = i % 5 == 0 ? "b" : (i % 2 == 0 ? "ABC" : "abc");
      const int onOrder = (i * 7) % 4;
      AddItem(items_, id, category, "0", "", std::to_string(onOrder).c_str());
      all.push_back({id, category, onOrder});
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  // Orders through the sorted copy (mixed directions), through the index of the declared list order
  // (case-free category both ways, with long runs of equal values) and through a unique key; ties
  // keep file order, or reverse it where the first term descends.
  struct Case {
    const char* order;
    std::function<bool(const Expect&, const Expect&)> less;
  };
  const Case cases[] = {
      {"-IT:OnOrder,+UPPER(IT:Category)",
       [](const Expect& a, const Expect& b) {
         if (a.onOrder != b.onOrder) return a.onOrder > b.onOrder;
         return core::CompareTextNoCase(a.category, b.category) < 0;
       }},
      {"-UPPER(IT:Category)",
       [](const Expect& a, const Expect& b) { return core::CompareTextNoCase(a.category, b.category) > 0; }},
      {"+UPPER(IT:Category)",
       [](const Expect& a, const Expect& b) { return core::CompareTextNoCase(a.category, b.category) < 0; }},
      {"+IT:OnOrder,-UPPER(IT:Category)",
       [](const Expect& a, const Expect& b) {
         if (a.onOrder != b.onOrder) return a.onOrder < b.onOrder;
         return core::CompareTextNoCase(a.category, b.category) > 0;
       }},
      // A unique key: rows are placed by its values alone.
      {"KeyItemID", [](const Expect& a, const Expect& b) { return a.id < b.id; }},
  };
  // The rows in a case's order: a stable sort of the rows in file order, or in reverse file order
  // where ties run backwards.
  auto sorted = [&](const Case& c) {
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    if (c.order[0] == '-') std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return c.less(all[x], all[y]); });
    std::vector<std::string> ids;
    for (auto i : order) ids.push_back(all[i].id);
    return ids;
  };
  View v(items_);
  std::vector<std::string> expected;
  std::vector<Position> positions;
  std::vector<ViewRow> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    expected = sorted(c);

    v.Order(c.order);
    ASSERT_EQ(v.FirstPage(7, rows), Status::kOk);
    std::vector<std::string> forward;
    positions.clear();
    while (!rows.empty()) {
      for (const auto& r : rows) {
        forward.push_back(detail::ValueAsString(v.Value(r, "IT:ItemID")));
        positions.push_back(r.position);
      }
      const Position last = rows.back().position;
      ASSERT_EQ(v.PageAfter(last, 7, rows), Status::kOk);
    }
    EXPECT_EQ(forward, expected);

    ASSERT_EQ(v.LastPage(7, rows), Status::kOk);
    std::vector<std::string> backward;
    while (!rows.empty()) {
      for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        backward.push_back(detail::ValueAsString(v.Value(*it, "IT:ItemID")));
      const Position first = rows.front().position;
      ASSERT_EQ(v.PageBefore(first, 7, rows), Status::kOk);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);

    for (std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{59}, std::size_t{118}, std::size_t{119}}) {
      ASSERT_EQ(v.PageBefore(positions[at], 5, rows), Status::kOk);
      const std::size_t from = at >= 5 ? at - 5 : 0;
      EXPECT_EQ(Ids(v, rows), Slice(expected, from, at)) << at;
      ASSERT_EQ(v.PageAfter(positions[at], 5, rows), Status::kOk);
      const std::size_t to = std::min(at + 6, expected.size());
      EXPECT_EQ(Ids(v, rows), Slice(expected, at + 1, to)) << at;
    }
  }
  v.Order(cases[0].order);
  ASSERT_EQ(v.FirstPage(1, rows), Status::kOk);
  expected = sorted(cases[0]);
  positions.clear();
  ASSERT_EQ(v.FirstPage(200, rows), Status::kOk);
  for (const auto& r : rows) positions.push_back(r.position);

  // Streaming both ways from a position.
  ASSERT_EQ(v.OpenAt(positions[10]), Status::kOk);
  ASSERT_EQ(v.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), expected[11]);
  ASSERT_EQ(v.TryPrevious(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), expected[10]);
  ASSERT_EQ(v.TryPrevious(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), expected[9]);
  ASSERT_EQ(v.Open(), Status::kOk);
  std::size_t n = 0;
  while (v.TryNext() == Status::kOk) ASSERT_EQ(item_.ItemID.str(), expected[n++]);
  EXPECT_EQ(n, expected.size());
}

// One index serves a declared list order both ways: the reversed list is the list read from the other
// end, ties included.
TEST_P(ViewTest, DeclaredListOrdersHaveOneIndexForBothDirections) {
  for (const char* id : {"A", "B", "C", "D", "E"}) AddItem(items_, id, std::string(id) < "C" ? "x" : "Y");
  AddItem(items_, "F", "X");
  View v(items_);
  std::vector<ViewRow> rows;
  v.Order("+UPPER(IT:Category)");
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  std::vector<std::string> up = Ids(v, rows);
  EXPECT_EQ(up, (std::vector<std::string>{"A", "B", "F", "C", "D", "E"}));
  v.Order("-UPPER(IT:Category)");
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  std::reverse(up.begin(), up.end());
  EXPECT_EQ(Ids(v, rows), up);
  const std::vector<std::string> indexes = OrderIndexes("ITEM");
  EXPECT_EQ(indexes,
            (std::vector<std::string>{
                "CREATE INDEX \"ITEM:order+Category~nocase\" ON \"ITEM\" (\"Category\" COLLATE PLRNOCASE, "
                "\"plr_row\", \"Active\")",
            }));
}

// On the server, an index that allows repeats ends with the row id as an embedded one does of its
// own accord, so a page of equal values comes from the index in tie order, not from a sort of them
// all; a unique index needs no tie order.
TEST_P(ViewTest, ServerIndexesAllowingRepeatsEndWithTheRowId) {
  if (!OnServer()) GTEST_SKIP() << "an embedded index ends with the row id of its own accord";
  AddItem(items_, "A", "x");
  db::Connection* c = db::ThreadConnection({"ITEM", "Reading"});
  ASSERT_NE(c, nullptr);
  db::Statement st;
  ASSERT_EQ(c->Prepare("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND "
                       "tablename = 'ITEM' AND indexname LIKE 'ITEM:%' ORDER BY indexname COLLATE \"C\"",
                       st),
            db::kOk);
  std::map<std::string, std::string> defs;
  while (st->Step() == db::kRow) defs[std::string(st->ColumnText(0))] = std::string(st->ColumnText(1));
  const auto endsWithRowId = [](const std::string& def) {
    return def.size() > 8 && def.compare(def.size() - 8, 8, ", rowid)") == 0;
  };
  for (const char* repeats : {"ITEM:KeyItemNoCase", "ITEM:KeyDescription", "ITEM:KeyCategoryOnHand",
                              "ITEM:KeyPrice", "ITEM:KeyCategoryDown"}) {
    ASSERT_TRUE(defs.count(repeats)) << repeats;
    EXPECT_TRUE(endsWithRowId(defs[repeats])) << defs[repeats];
  }
  for (const char* unique : {"ITEM:KeyItemID", "ITEM:KeyRecordID"}) {
    ASSERT_TRUE(defs.count(unique)) << unique;
    EXPECT_FALSE(endsWithRowId(defs[unique])) << defs[unique];
  }
}

// The list filter field rides in each list order's index after the row id: a list filtered on it
// and one without the filter get the same rows in the same order as a sort would give, both ways and
// page after page, with the hidden rows in front of, among and behind the shown ones.
TEST_P(ViewTest, ListOrdersWithTheFilterFieldInTheirIndexKeepTheirRowsAndOrder) {
  struct Added {
    std::string id, category;
    bool active;
  };
  std::vector<Added> added;
  for (int i = 0; i < 40; ++i) {
    // The lowest category is all hidden (the first page walks past it), the others mixed.
    const std::string category = i < 12 ? "a" : (i % 3 == 0 ? "b" : (i % 3 == 1 ? "C" : "c"));
    const bool active = i >= 12 && i % 4 != 1;
    char id[8];
    std::snprintf(id, sizeof id, "I%02d", 39 - i);
    items_.Clear();
    item_.ItemID = id;
    item_.Category = category;
    item_.Active = active ? 1 : 0;
    ASSERT_EQ(items_.TryInsert(), Status::kOk);
    added.push_back({id, category, active});
  }
  auto expected = [&](bool activeOnly, bool up) {
    std::vector<Added> rows;
    for (const auto& a : added)
      if (a.active || !activeOnly) rows.push_back(a);
    // Stable: equal categories keep file order, and the reversed list is the list upside down.
    std::stable_sort(rows.begin(), rows.end(), [](const Added& a, const Added& b) {
      return core::Upper(a.category) < core::Upper(b.category);
    });
    std::vector<std::string> ids;
    for (const auto& a : rows) ids.push_back(a.id);
    if (!up) std::reverse(ids.begin(), ids.end());
    return ids;
  };
  for (const bool activeOnly : {true, false}) {
    for (const bool up : {true, false}) {
      View v(items_);
      v.Order(up ? "+UPPER(IT:Category)" : "-UPPER(IT:Category)");
      if (activeOnly) v.Filter("IT:Active = 1");
      const std::vector<std::string> want = expected(activeOnly, up);
      EXPECT_EQ(AllPages(v, 4), want) << (activeOnly ? "active only" : "all") << (up ? " up" : " down");
      std::vector<ViewRow> rows;
      ASSERT_EQ(v.LastPage(3, rows), Status::kOk);
      EXPECT_EQ(Ids(v, rows), Slice(want, want.size() - 3, want.size()));
      ASSERT_EQ(v.PageBefore(rows.front().position, 5, rows), Status::kOk);
      EXPECT_EQ(Ids(v, rows), Slice(want, want.size() - 8, want.size() - 3));
      std::int64_t count = 0;
      ASSERT_EQ(v.Count(count), Status::kOk);
      EXPECT_EQ(static_cast<std::size_t>(count), want.size());
    }
  }
}

// A company whose list order indexes have an earlier shape (no filter field) gets the new ones when
// the file is next used, every row kept and listed as before.
TEST_P(ViewTest, ListOrderIndexesOfAnEarlierShapeAreMadeAgainKeepingEveryRow) {
  const auto layout = [](bool filterField) {
    SchemaBuilder<ItemRecord> b("LISTED", "LS");
    b.Field("RecordID", &ItemRecord::RecordID)
        .Field("ItemID", &ItemRecord::ItemID)
        .Field("Category", &ItemRecord::Category)
        .Field("Active", &ItemRecord::Active)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .ListOrder({"Category"}, KeyNoCase)
        .ListOrder({KeyPart("Active", true), "ItemID"}, KeyNoCase)
        .AutoNumber("RecordID");
    if (filterField) b.ListFilter("Active");
    return b.Build();
  };
  static const FileSchema before = layout(false);
  static const FileSchema after = layout(true);
  auto list = [](FileManager& fm, std::string_view order, bool activeOnly) {
    View v(fm);
    v.Order(order);
    if (activeOnly) v.Filter("LS:Active = 1");
    return AllPages(v, 3, "LS:ItemID");
  };
  std::vector<std::vector<std::string>> lists;
  {
    ItemRecord r;
    FileManager fm(before, r);
    for (int i = 0; i < 25; ++i) {
      fm.Clear();
      r.ItemID = "L" + std::to_string(100 - i);
      r.Category = i % 5 == 0 ? "z" : (i % 2 ? "M" : "m");
      r.Active = i % 3 == 0 ? 0 : 1;
      ASSERT_EQ(fm.TryInsert(), Status::kOk) << LastError().Message();
    }
    for (const char* order : {"+UPPER(LS:Category)", "-UPPER(LS:Category)", "-LS:Active,+UPPER(LS:ItemID)"}) {
      for (const bool activeOnly : {true, false}) lists.push_back(list(fm, order, activeOnly));
    }
  }
  EXPECT_EQ(
      OrderIndexes("LISTED"),
      (std::vector<std::string>{
          "CREATE INDEX \"LISTED:order+Active-ItemID~nocase\" ON \"LISTED\" (\"Active\", \"ItemID\" COLLATE "
          "PLRNOCASE DESC)",
          "CREATE INDEX \"LISTED:order+Category~nocase\" ON \"LISTED\" (\"Category\" COLLATE PLRNOCASE)",
      }));
  Company::Close();
  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
  ItemRecord r;
  FileManager fm(after, r);
  EXPECT_EQ(fm.Records(), 25);
  std::size_t n = 0;
  for (const char* order : {"+UPPER(LS:Category)", "-UPPER(LS:Category)", "-LS:Active,+UPPER(LS:ItemID)"}) {
    for (const bool activeOnly : {true, false}) EXPECT_EQ(list(fm, order, activeOnly), lists[n++]) << order;
  }
  EXPECT_EQ(
      OrderIndexes("LISTED"),
      (std::vector<std::string>{
          "CREATE INDEX \"LISTED:order+Active-ItemID~nocase\" ON \"LISTED\" (\"Active\", \"ItemID\" COLLATE "
          "PLRNOCASE DESC)",
          "CREATE INDEX \"LISTED:order+Category~nocase\" ON \"LISTED\" (\"Category\" COLLATE PLRNOCASE, "
          "\"plr_row\", \"Active\")",
      }));
}

TEST_P(ViewTest, LocatorFindsTheFirstRowAtOrPastTheTypedValue) {
  for (const char* id : {"apple", "Banana", "bandana", "cherry", "Date"}) AddItem(items_, id);
  View v(items_);
  v.Order("KeyItemNoCase");
  std::vector<ViewRow> rows;
  ASSERT_EQ(v.Locate({core::Value(std::string("BAN"))}, 2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"Banana", "bandana"}));
  ASSERT_EQ(v.Locate({core::Value(std::string("c"))}, 10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"cherry", "Date"}));
  // Nothing at or past the value: the last page.
  ASSERT_EQ(v.Locate({core::Value(std::string("zz"))}, 2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"cherry", "Date"}));
  // A descending order locates downwards.
  v.Order("-UPPER(IT:ItemID)");
  ASSERT_EQ(v.Locate({core::Value(std::string("c"))}, 10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"bandana", "Banana", "apple"}));
}

// Parentheses and NOT nest up to a limit, with a clear error beyond it (never a crash); long chains
// of conditions are not nesting and work at any length.
TEST_P(ViewTest, FilterNestingIsLimitedAndLongChainsWork) {
  AddItem(items_, "A");
  AddItem(items_, "B");
  auto ids = [&](const std::string& filter) {
    View v(items_);
    v.Order("KeyItemID").Filter(filter);
    std::vector<ViewRow> rows;
    EXPECT_EQ(v.FirstPage(10, rows), Status::kOk) << LastError().driverMessage;
    return Ids(v, rows);
  };
  const std::vector<std::string> a{"A"}, b{"B"}, both{"A", "B"};
  EXPECT_EQ(ids(std::string(16, '(') + "IT:ItemID = 'A'" + std::string(16, ')')), a);
  std::string nots;
  for (int i = 0; i < 16; ++i) nots += "NOT ";
  EXPECT_EQ(ids(nots + "IT:ItemID = 'A'"), a);
  // Sixteen levels of nesting in their heaviest form (four per round).
  std::string alternatives = "IT:ItemID = 'B'";
  for (int i = 0; i < 4; ++i)
    alternatives = "(IT:ItemID = 'Z' AND IT:Level = 0 OR NOT (IT:ItemID = 'Z' OR NOT " + alternatives + "))";
  EXPECT_EQ(ids(alternatives), b);
  std::string chain = "IT:ItemID = 'A'";
  for (int i = 0; i < 499; ++i) chain += (i % 2 ? " OR " : " AND ") + std::string("IT:Level = 0");
  EXPECT_EQ(ids(chain), both);

  const auto refused = [&](const std::string& filter, const std::string& why) {
    View v(items_);
    try {
      v.Filter(filter);
      ADD_FAILURE() << filter.substr(0, 80) << " accepted";
    } catch (const ViewError& e) {
      EXPECT_EQ(e.what(), why);
    }
  };
  const std::string tooDeep = "filter is nested more than 16 levels deep (parentheses and NOT)";
  for (const std::size_t depth : {std::size_t{17}, std::size_t{200000}}) {
    refused(std::string(depth, '(') + "IT:ItemID = 'A'" + std::string(depth, ')'), tooDeep);
    std::string n;
    for (std::size_t i = 0; i < depth; ++i) n += "NOT ";
    refused(n + "IT:Level = 0", tooDeep);
  }
  refused(chain + " OR IT:Level = 1", "filter has more than 500 conditions");
}

TEST_P(ViewTest, FiltersAndRangesBindValuesAndCompareExactly) {
  AddItem(items_, "w1", "Pipe", "0.5");
  AddItem(items_, "w2", "Pipe", "0.4999");
  AddItem(items_, "w3", "pipe", "2");
  AddItem(items_, "w4", "Valve", "-1");
  AddItem(items_, "O'Brien", "Valve", "3");
  View v(items_);
  v.Order("KeyItemID");
  std::vector<ViewRow> rows;

  struct Case {
    const char* filter;
    std::vector<core::Value> params;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"IT:OnHand >= 0.5", {}, {"O'Brien", "w1", "w3"}},
      {"IT:OnHand > ? AND IT:Category = 'Pipe  '",
       {core::Value(core::Decimal::FromString("0.4999"))},
       {"w1"}},
      {"UPPER(IT:Category) = 'PIPE' and not IT:OnHand < 1", {}, {"w3"}},
      {"IT:ItemID = ?", {core::Value(std::string("O'Brien"))}, {"O'Brien"}},
      {"IT:ItemID = 'O''Brien' OR (IT:OnHand < 0)", {}, {"O'Brien", "w4"}},
      {"IT:ItemID = ?", {core::Value(std::string("x' OR 1=1 --"))}, {}},
      {"IT:OnHand <> 0 AND IT:Category ~= 'Valve'", {}, {"w1", "w2", "w3"}},
      {"IT:OnHand > IT:OnOrder AND NOT IT:Active", {}, {"O'Brien", "w1", "w2", "w3"}},
  };
  for (const auto& c : cases) {
    v.ClearFilters().Filter(c.filter, c.params);
    ASSERT_EQ(v.FirstPage(10, rows), Status::kOk) << c.filter;
    EXPECT_EQ(Ids(v, rows), c.ids) << c.filter;
  }
  v.ClearFilters();
  EXPECT_THROW(v.Filter("IT:OnHand >"), ViewError);
  EXPECT_THROW(v.Filter("IT:Nothing = 1"), ViewError);
  EXPECT_THROW(v.Filter("IT:ItemID = ?"), ViewError) << "a ? without a value";
  EXPECT_THROW(v.Filter("IT:ItemID = 1; DROP TABLE ITEM"), ViewError);
  EXPECT_THROW(v.Filter("IT:ItemID > IT:OnHand"), ViewError);

  // A C++ predicate, also across pages.
  v.Filter([](const View& view, const ViewRow& r) {
    return std::get<core::Decimal>(view.Value(r, "IT:OnHand")) > core::Decimal(0);
  });
  ASSERT_EQ(v.FirstPage(2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"O'Brien", "w1"}));
  ASSERT_EQ(v.PageAfter(rows.back().position, 2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"w2", "w3"}));
  v.ClearFilters();

  // Ranges: a key prefix equal to a value, with the order's case rule; and between two values.
  v.Order("KeyCategoryOnHand").RangeEquals("IT:Category", core::Value(std::string("Pipe")));
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"w2", "w1"}));
  v.ClearRanges()
      .Order("+UPPER(IT:Category),IT:OnHand")
      .RangeEquals("IT:Category", core::Value(std::string("PIPE")));
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"w2", "w1", "w3"}));
  v.ClearRanges()
      .Order("KeyItemID")
      .RangeBetween("IT:OnHand", core::Value(std::int64_t{0}), core::Value(std::int64_t{2}));
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"w1", "w2", "w3"}));
  std::int64_t count = 0;
  ASSERT_EQ(v.Count(count), Status::kOk);
  EXPECT_EQ(count, 3);
}

// A view given new range values reads the rows of each range in turn, streamed and in pages, as a
// view made for that range would; through a key and through the sorted copy of an order no index serves.
TEST_P(ViewTest, ARerangedViewReadsEachRangeAsAFreshViewWould) {
  AddItem(items_, "p1", "Pipe", "3");
  AddItem(items_, "p2", "Pipe", "1");
  AddItem(items_, "v1", "Valve", "2");
  AddItem(items_, "f1", "Fitting", "5");
  AddItem(items_, "f2", "Fitting", "4");
  const auto streamed = [&](View& v) {
    std::vector<std::string> ids;
    EXPECT_EQ(v.Open(), Status::kOk);
    while (v.TryNext() == Status::kOk) ids.emplace_back(core::Clip(item_.ItemID.str()));
    return ids;
  };
  const auto fresh = [&](const char* order, const char* category) {
    View v(items_);
    v.Order(order).RangeEquals("IT:Category", core::Value(std::string(category)));
    return streamed(v);
  };
  for (const char* order : {"KeyCategoryOnHand", "+IT:Category,-IT:Description,IT:ItemID"}) {
    View v(items_);
    v.Order(order).RangeEquals("IT:Category", core::Value(std::string("Pipe")));
    for (const char* category : {"Pipe", "Fitting", "None", "Valve", "Pipe"}) {
      v.Rerange(0, core::Value(std::string(category)));
      EXPECT_EQ(streamed(v), fresh(order, category)) << order << " " << category;
    }
  }
  View v(items_);
  v.Order("KeyItemID").RangeBetween("IT:OnHand", core::Value(std::int64_t{0}), core::Value(std::int64_t{2}));
  std::vector<ViewRow> rows;
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"p2", "v1"}));
  v.Rerange(0, core::Value(std::int64_t{3}), core::Value(std::int64_t{5}));
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"f1", "f2", "p1"}));
  EXPECT_THROW(v.Rerange(1, core::Value(std::int64_t{1})), ViewError);
}

// An order no index serves is read through the view's sorted copy: pages see every change made
// since, by this connection or another; a stream keeps the order it started with.
TEST_P(ViewTest, OrdersWithoutAnIndexSeeChangesAndStreamSteadily) {
  {
    Transaction tx({items_});
    for (int i = 0; i < 300; ++i)
      AddItem(items_, "s" + std::to_string(1000 + i), "", "0", "", std::to_string(i % 50).c_str());
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  AddPrice("s1049", 1, "2.5");
  View v(items_);
  v.Join(prices_, {{"PR:ItemID", "IT:ItemID"}, {"PR:Level", core::Value(std::int64_t{1})}})
      .Order("-IT:OnOrder,+IT:Description");
  std::vector<ViewRow> rows;
  ASSERT_EQ(v.FirstPage(3, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"s1049", "s1099", "s1149"}));
  EXPECT_EQ(std::get<core::Decimal>(v.Value(rows[0], "PR:Price")), core::Decimal::FromString("2.5"));

  AddItem(items_, "mine", "", "0", "", "99");
  ASSERT_EQ(v.FirstPage(2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"mine", "s1049"}));
  std::thread other([] {
    ItemRecord r;
    FileManager fm(ItemSchema(), r);
    AddItem(fm, "theirs", "", "0", "", "100");
  });
  other.join();
  ASSERT_EQ(v.FirstPage(2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"theirs", "mine"}));
  ASSERT_EQ(v.PageAfter(rows.back().position, 2, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"s1049", "s1099"}));

  // Streaming while the rows change: every row once, in the order the stream started with. The
  // server reads such an order live (it keeps no sorted copy), so a row moved ahead is met again.
  if (OnServer()) return;
  ASSERT_EQ(v.Open(), Status::kOk);
  ItemRecord other2;
  FileManager alias(ItemAliasSchema(), other2);
  std::set<std::string> seen;
  int n = 0;
  while (v.TryNext() == Status::kOk) {
    ++n;
    EXPECT_TRUE(seen.insert(item_.ItemID.str()).second) << item_.ItemID.str();
    if (n == 1) {
      // Move a row that is still ahead to the front, and the one just read to the end.
      other2.ItemID = "s1000";
      ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
      other2.OnOrder = 500;
      ASSERT_EQ(alias.TryUpdate(), Status::kOk);
    }
  }
  EXPECT_EQ(n, 302);
  ASSERT_EQ(v.FirstPage(1, rows), Status::kOk);
  EXPECT_EQ(Ids(v, rows), (std::vector<std::string>{"s1000"})) << "a page load sees the change";
}

TEST_P(ViewTest, LoadAndRegetPutTheSelectedRowInTheBuffers) {
  AddItem(items_, "one", "", "1");
  AddItem(items_, "two", "", "2");
  View v(items_);
  v.Order("KeyItemID");
  std::vector<ViewRow> rows;
  ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
  items_.Clear();
  v.Load(rows[1]);
  EXPECT_EQ(item_.ItemID.str(), "two");
  // The loaded row is the current one of the file: a form can change it.
  item_.Description = "changed";
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  items_.Clear();
  ASSERT_EQ(v.Reget(rows[1].position), Status::kOk);
  EXPECT_EQ(item_.Description.str(), "changed");
  ASSERT_EQ(items_.TryDelete(), Status::kOk);
  EXPECT_EQ(v.Reget(rows[1].position), Status::kNotFound);
}

// Texts of every length up to the field's, consecutive rows alike but for their first or last byte,
// read by a stream and by record-by-record reads (both keep a page's texts end to end, copied and
// compared a word at a time): every row's texts come back whole, also where the caller wrote into
// the buffer between reads.
TEST_P(ViewTest, StreamsReadEveryTextWholeWhereRowsDifferInOneByte) {
  struct Row {
    std::string id, description, category, code;
  };
  std::vector<Row> expected;
  for (int n = 0; n < 600; ++n) {
    const std::size_t length = static_cast<std::size_t>(n / 3) % 61;
    std::string text;
    for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + (k * 7 + length) % 26);
    // Each row of a length differs from the one before in one byte: the last, then the first.
    if (length > 0 && n % 3 >= 1) text.back() = 'Z';
    if (length > 0 && n % 3 == 2) text.front() = 'Z';
    char id[16];
    std::snprintf(id, sizeof id, "r%05d", n);
    expected.push_back({id, text,
                        n % 2 == 0 ? std::string() : text.substr(0, std::min<std::size_t>(length, 30)),
                        text.substr(0, std::min<std::size_t>(length % 12, 10))});
  }
  {
    Transaction tx({items_});
    for (const Row& r : expected) {
      items_.Clear();
      item_.ItemID = r.id;
      item_.Description = r.description;
      item_.Category = r.category;
      item_.Code = r.code;
      ASSERT_EQ(items_.TryInsert(), Status::kOk) << LastError().Message();
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  const auto check = [&](std::size_t n) {
    ASSERT_LT(n, expected.size());
    const Row& r = expected[n];
    EXPECT_EQ(item_.ItemID.str(), r.id);
    EXPECT_EQ(item_.Description.str(), r.description) << r.id;
    EXPECT_EQ(item_.Category.str(), r.category) << r.id;
    EXPECT_EQ(item_.Code.str(), r.code) << r.id;
    // The caller's own writes into the buffer do not stay for the next row.
    if (n % 5 == 0) {
      item_.Description = r.description.empty() ? "x" : r.description.substr(1);
      item_.Category = "scribbled";
    }
  };
  View v(items_);
  v.Order("KeyItemID");
  ASSERT_EQ(v.Open(), Status::kOk);
  std::size_t n = 0;
  while (v.TryNext() == Status::kOk) check(n++);
  EXPECT_EQ(n, expected.size());
  items_.Clear();
  ASSERT_EQ(items_.SetOrder("KeyItemID"), Status::kOk);
  n = 0;
  while (items_.TryNext() == Status::kOk) check(n++);
  EXPECT_EQ(n, expected.size());
}

// Texts of one to three bytes (a kind, a source, a flag) are copied and compared as three bytes that
// overlap, longer ones a word at a time: a row whose text differs from the row before at any one place,
// in texts of every length about those sizes, comes back whole from a stream and from a
// record-by-record read.
TEST_P(ViewTest, ShortTextsDifferingFromTheRowBeforeAtAnyOnePlaceComeBackWhole) {
  std::vector<std::string> texts;  // of each row in turn
  for (std::size_t length = 1; length <= 9; ++length) {
    const std::string base = std::string("abcdefghi").substr(0, length);
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'Z';
      texts.push_back(base);
      texts.push_back(other);
    }
    texts.emplace_back();  // a blank between the lengths
  }
  const auto idOf = [](std::size_t n) {
    char id[16];
    std::snprintf(id, sizeof id, "s%04zu", n);
    return std::string(id);
  };
  {
    Transaction tx({items_});
    for (std::size_t n = 0; n < texts.size(); ++n) {
      items_.Clear();
      item_.ItemID = idOf(n);
      item_.Category = texts[n];
      item_.Code = texts[n];
      ASSERT_EQ(items_.TryInsert(), Status::kOk) << LastError().Message();
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  const auto check = [&](std::size_t n, const char* read) {
    ASSERT_LT(n, texts.size()) << read;
    EXPECT_EQ(item_.ItemID.str(), idOf(n)) << read;
    EXPECT_EQ(item_.Category.str(), texts[n]) << read << " " << idOf(n);
    EXPECT_EQ(item_.Code.str(), texts[n]) << read << " " << idOf(n);
  };
  View v(items_);
  v.Order("KeyItemID");
  ASSERT_EQ(v.Open(), Status::kOk);
  std::size_t n = 0;
  while (v.TryNext() == Status::kOk) check(n++, "stream");
  EXPECT_EQ(n, texts.size());
  items_.Clear();
  ASSERT_EQ(items_.SetOrder("KeyItemID"), Status::kOk);
  n = 0;
  while (items_.TryNext() == Status::kOk) check(n++, "walk");
  EXPECT_EQ(n, texts.size());
}

PLR_ON_BOTH_BACKENDS(ViewTest);

}  // namespace
}  // namespace plr::data::testing
