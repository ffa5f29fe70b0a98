/*
 * Builds the item and price schemas, prepares and clears away temporary companies, and inserts or
 * reads items for the data layer's tests. A fixture's SetUp makes a folder, registers schemas and,
 * in CompanyTest, opens the company, with its server schema made first when the parameter asks for
 * one. The item helpers then work on whichever company is open, so they need that step behind
 * them. TearDown goes the other way: close, drop the server schema if one was made, delete the
 * folder.
 */
#include "platform/data/tests/test_schemas.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/data/db.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {

namespace {

// Returns the builder unbuilt so that each caller can still set its own table and label; both item
// schemas thus keep the same fields and keys.
SchemaBuilder<ItemRecord> ItemBuilder(std::string name, std::string prefix) {
  SchemaBuilder<ItemRecord> b(std::move(name), std::move(prefix));
  b.Field("RecordID", &ItemRecord::RecordID)
      .Field("ItemID", &ItemRecord::ItemID)
      .Field("Description", &ItemRecord::Description)
      .Field("Category", &ItemRecord::Category)
      .Field("OnHand", &ItemRecord::OnHand)
      .Field("OnOrder", &ItemRecord::OnOrder)
      .Field("Price", &ItemRecord::Price)
      .Field("Active", &ItemRecord::Active)
      .Field("AverageCost", &ItemRecord::AverageCost)
      .Field("Weight", &ItemRecord::Weight)
      .Field("Level", &ItemRecord::Level)
      .Field("Code", &ItemRecord::Code)
      .Field("ModifyDate", &ItemRecord::ModifyDate)
      .Field("ModifyTime", &ItemRecord::ModifyTime)
      .Key("KeyItemID", {"ItemID"}, KeyUnique | KeyPrimary)
      .Key("KeyRecordID", {"RecordID"}, KeyUnique)
      .Key("KeyItemNoCase", {"ItemID"}, KeyNoCase)
      .Key("KeyDescription", {"Description"}, KeyNoCase)
      .Key("KeyCategoryOnHand", {"Category", "OnHand"})
      .Key("KeyPrice", {"Price"})
      .Key("KeyCategoryDown", {KeyPart("Category", true), "ItemID"})
      .ListOrder({"Category"}, KeyNoCase)
      .ListFilter("Active")
      .AutoNumber("RecordID")
      .Initial("Active", core::Value(std::int64_t{1}));
  return b;
}

}  // namespace

const FileSchema& ItemSchema() {
  // Built once, on the first call, even when several threads ask at the same time; the reference
  // stays valid for the tests' other threads.
  static const FileSchema schema = ItemBuilder("ITEM", "IT").Label("Item").Build();
  return schema;
}

const FileSchema& ItemAliasSchema() {
  static const FileSchema schema = ItemBuilder("ITEMALIAS", "IT1").Table("ITEM").Label("Item").Build();
  return schema;
}

const FileSchema& PriceSchema() {
  // No label is set, so errors call this file PRICE while ITEM appears as Item: the busy test
  // expects "Item, PRICE".
  static const FileSchema schema = SchemaBuilder<PriceRecord>("PRICE", "PR")
                                       .Field("RecordID", &PriceRecord::RecordID)
                                       .Field("ItemID", &PriceRecord::ItemID)
                                       .Field("Level", &PriceRecord::Level)
                                       .Field("Price", &PriceRecord::Price)
                                       .Key("KeyItemLevel", {"ItemID", "Level"}, KeyUnique)
                                       .Key("KeyRecordID", {"RecordID"}, KeyUnique)
                                       .AutoNumber("RecordID")
                                       .Build();
  return schema;
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  // Becomes part of the test's name, where googletest accepts only letters, digits and
  // underscores.
  return info.param == Backend::kServer ? "Server" : "Embedded";
}

std::string TestServer() {
  if (const char* conninfo = std::getenv("PLR_TEST_PG"); conninfo != nullptr && *conninfo != '\0')
    return conninfo;
  // The test run's own cluster writes its connection string to the file PLR_TEST_PG_FILE names.
  const char* file = std::getenv("PLR_TEST_PG_FILE");
  if (file == nullptr || *file == '\0') return {};
  std::ifstream in(file);
  std::string line;
  // A file that cannot be opened leaves the line empty, which callers read as no server.
  std::getline(in, line);
  return line;
}

std::string MakeServerCompany(const std::filesystem::path& folder) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The random number separates test processes, the counter the calls within one.
  const std::string schema = "plr_test_" + std::to_string(rd()) + "_" + std::to_string(counter++);
  std::string error;
  // EXPECT, since ASSERT cannot be used in a function that returns a value; the name is returned
  // even after a failure.
  EXPECT_TRUE(WriteServerSettings(folder, {TestServer(), schema, {}}, &error)) << error;
  return schema;
}

void DropServerCompany(const std::string& schema) {
  db::Location where;
  where.kind = db::Location::Kind::kServer;
  where.connection = TestServer();
  where.schema = schema;
  std::unique_ptr<db::Connection> c;
  std::string message;
  // A failed open skips the drop without failing the test.
  if (db::Open(where, db::OpenMode::kExisting, false, std::chrono::milliseconds(5000), c, message) ==
      db::kOk) {
    c->Exec("DROP SCHEMA IF EXISTS " + db::Quote(schema) + " CASCADE");
  }
}

void CompanyTest::SetUp() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // Skipping returns from here, but TearDown still runs, with schema_ empty and so nothing to
  // drop.
  if (OnServer() && TestServer().empty()) GTEST_SKIP() << "PLR_TEST_PG names no server";
  folder_ = std::filesystem::temp_directory_path() /
            ("plr_data_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(folder_);
  // Must come before Company::Open, which finds the server settings in the folder.
  if (OnServer()) schema_ = MakeServerCompany(folder_);
  RegisterFile(ItemSchema());
  RegisterFile(ItemAliasSchema());
  RegisterFile(PriceSchema());
  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
}

void CompanyTest::TearDown() {
  Company::Close();
  if (!schema_.empty()) DropServerCompany(schema_);
  std::error_code ec;
  // With an error code passed, a folder that cannot be removed does not throw.
  std::filesystem::remove_all(folder_, ec);
}

void CompanyFolderTest::SetUp() {
  std::random_device rd;
  folder_ = std::filesystem::temp_directory_path() / ("plr_data_folder_" + std::to_string(rd()));
  std::filesystem::create_directories(folder_);
  RegisterFile(ItemSchema());
}

void CompanyFolderTest::TearDown() {
  Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void CompanyFolderTest::MakeCompanyOf(int items) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  AddItems(items);
  // A fatal assertion inside AddItems returns only from that function, so it has to be checked for
  // here.
  if (HasFatalFailure()) return;
  Company::WaitForCheck();
  ASSERT_FALSE(Company::Damaged());
  Company::Close();
}

void AddItem(FileManager& items, std::string_view id, std::string_view category, const char* onHand,
             std::string_view description, const char* onOrder) {
  // The cast is unchecked: the manager must be one over an ItemRecord buffer.
  auto* r = static_cast<ItemRecord*>(items.Buffer());
  // Comes before the assignments, so that nothing of the previous row, its RecordID above all, is
  // carried into this one.
  items.Clear();
  r->ItemID = id;
  r->Category = category;
  r->OnHand = core::Decimal::FromString(onHand);
  r->OnOrder = core::Decimal::FromString(onOrder);
  // Without a description the id is stored instead: item "kept" gets the description "kept".
  r->Description = description.empty() ? std::string(id) : std::string(description);
  ASSERT_EQ(items.TryInsert(), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
}

std::set<std::string> ItemIds() {
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  items.SetFileOrder();
  // Sorted as text, so item10 comes before item2.
  std::set<std::string> ids;
  while (items.TryNext() == Status::kOk) ids.insert(r.ItemID.str());
  return ids;
}

void AddItems(int count) {
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  // Leaving before the commit rolls back every insert made so far.
  Transaction tx({items});
  for (int i = 0; i < count; ++i)
    AddItem(items, "item" + std::to_string(i), "cat", "1", std::string(50, 'd'));
  ASSERT_EQ(tx.Commit(), Status::kOk);
}

}  // namespace plr::data::testing
