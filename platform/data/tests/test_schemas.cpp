#include "platform/data/tests/test_schemas.h"

#include <atomic>
#include <random>

namespace plr::data::testing {

namespace {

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
      .AutoNumber("RecordID")
      .Initial("Active", core::Value(std::int64_t{1}));
  return b;
}

}  // namespace

const FileSchema& ItemSchema() {
  static const FileSchema schema = ItemBuilder("ITEM", "IT").Label("Item").Build();
  return schema;
}

const FileSchema& ItemAliasSchema() {
  static const FileSchema schema = ItemBuilder("ITEMALIAS", "IT1").Table("ITEM").Label("Item").Build();
  return schema;
}

const FileSchema& PriceSchema() {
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

void CompanyTest::SetUp() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  folder_ = std::filesystem::temp_directory_path() /
            ("plr_data_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(folder_);
  RegisterFile(ItemSchema());
  RegisterFile(ItemAliasSchema());
  RegisterFile(PriceSchema());
  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
}

void CompanyTest::TearDown() {
  Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void AddItem(FileManager& items, std::string_view id, std::string_view category, const char* onHand,
             std::string_view description, const char* onOrder) {
  auto* r = static_cast<ItemRecord*>(items.Buffer());
  items.Clear();
  r->ItemID = id;
  r->Category = category;
  r->OnHand = core::Decimal::FromString(onHand);
  r->OnOrder = core::Decimal::FromString(onOrder);
  r->Description = description.empty() ? std::string(id) : std::string(description);
  ASSERT_EQ(items.TryInsert(), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
}

}  // namespace plr::data::testing
