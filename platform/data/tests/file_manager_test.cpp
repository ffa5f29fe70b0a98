#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

// Reads every row of a key in the given direction, answering one text per row.
template <class Text>
std::vector<std::string> Walk(FileManager& fm, Text (*text)(const ItemRecord&), bool forward = true) {
  std::vector<std::string> out;
  const auto& r = *static_cast<const ItemRecord*>(fm.Buffer());
  while ((forward ? fm.TryNext() : fm.TryPrevious()) == Status::kOk) out.push_back(text(r));
  EXPECT_EQ(LastError().code, 33);
  return out;
}

std::string Id(const ItemRecord& r) {
  return r.ItemID.str();
}
std::string IdOnHand(const ItemRecord& r) {
  return r.ItemID.str() + "/" + r.OnHand.ToString();
}
std::string PriceText(const ItemRecord& r) {
  return r.Price.ToString();
}

class RecordingHandler : public ErrorHandler {
 public:
  void TakeFileError(const ErrorState& e) override { errors.push_back(e); }
  std::vector<ErrorState> errors;
};

class FileManagerTest : public CompanyTest {
 protected:
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
};

TEST_P(FileManagerTest, KeysOrderTextsIgnoringTrailingBlanksAndByCaseRule) {
  for (const char* id : {"b", "AB", "A", "a b", "ab", "Ab"}) AddItem(items_, id);
  // Trailing blanks carry no meaning: "A  " is the item "A", a duplicate of the unique key.
  item_.ItemID = std::string("A  ");
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "A");

  items_.SetOrder("KeyItemID");
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"A", "AB", "Ab", "a b", "ab", "b"}));
  // Without regard to case, ties stay in the order the rows were added.
  items_.SetOrder("IT:KeyItemNoCase");
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"A", "a b", "AB", "ab", "Ab", "b"}));

  item_.ItemID = "aB";
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kNotFound);
  EXPECT_EQ(item_.ItemID.str(), "aB") << "a failed fetch leaves the buffer";
  EXPECT_EQ(items_.TryFetch("KeyItemNoCase"), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "AB") << "first row of the key value in key order";
}

TEST_P(FileManagerTest, KeysOrderDecimalsNumericallyAcrossComponents) {
  const std::vector<std::pair<const char*, const char*>> rows = {{"B", "10"},
                                                                 {"A", "2"},
                                                                 {"B", "-0.5"},
                                                                 {"B", "0.0001"},
                                                                 {"B", "-5"},
                                                                 {"B", "0"},
                                                                 {"C", "-99999999999.9999"},
                                                                 {"B", "2"}};
  for (std::size_t i = 0; i < rows.size(); ++i)
    AddItem(items_, "I" + std::to_string(i), rows[i].first, rows[i].second);
  items_.SetOrder("KeyCategoryOnHand");
  EXPECT_EQ(Walk(items_, IdOnHand),
            (std::vector<std::string>{"I1/2.0000", "I4/-5.0000", "I2/-0.5000", "I5/0.0000", "I3/0.0001",
                                      "I7/2.0000", "I0/10.0000", "I6/-99999999999.9999"}));

  // Wide decimals keep all 15 places and order as numbers.
  const std::vector<const char*> prices = {
      "12.345", "-1.5", "0.000000000000001", "0", "-0.000000000000001", "9999999999999999.999999999999999",
      "-10"};
  for (std::size_t i = 0; i < prices.size(); ++i) {
    item_.ItemID = "P" + std::to_string(i);
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kNotFound);
    items_.Clear();
    item_.ItemID = "P" + std::to_string(i);
    item_.Price = core::Decimal::FromString(prices[i]);
    ASSERT_EQ(items_.TryInsert(), Status::kOk);
  }
  items_.SetOrder("KeyPrice");
  std::vector<std::string> got = Walk(items_, PriceText);
  std::vector<std::string> expected = {"-10.000000000000000", "-1.500000000000000", "-0.000000000000001"};
  // The eight I-rows have price 0 and come with the P-row of 0.
  for (int i = 0; i < 9; ++i) expected.push_back("0.000000000000000");
  for (const char* p : {"0.000000000000001", "12.345000000000000", "9999999999999999.999999999999999"})
    expected.push_back(p);
  EXPECT_EQ(got, expected);
}

TEST_P(FileManagerTest, PrefixWalksBothWaysAndRunsPastEitherEnd) {
  AddItem(items_, "a1", "A", "1");
  AddItem(items_, "b3", "B", "3");
  AddItem(items_, "b1", "B", "1");
  AddItem(items_, "b2", "B", "2");
  AddItem(items_, "c1", "C", "1");

  items_.Clear();
  item_.Category = "B";
  items_.SetPrefix("KeyCategoryOnHand", 1);
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"b1", "b2", "b3"}));
  // Past the end the position stays there: reading back gives the last row of the prefix.
  EXPECT_EQ(Walk(items_, Id, false), (std::vector<std::string>{"b3", "b2", "b1"}));
  // Read backwards past the first row: the buffer keeps the first row, then Next starts over.
  EXPECT_EQ(items_.TryPrevious(), Status::kEndOfFile);
  EXPECT_EQ(item_.ItemID.str(), "b1");
  ASSERT_EQ(items_.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "b1");

  // From the prefix with Previous first: the last row of the prefix.
  item_.Category = "B";
  items_.SetPrefix("KeyCategoryOnHand", 1);
  EXPECT_EQ(Walk(items_, Id, false), (std::vector<std::string>{"b3", "b2", "b1"}));

  // A full position inside a prefix: Next from the value on, Previous from the value back.
  item_.Category = "B";
  item_.OnHand = 2;
  items_.SetPosition("KeyCategoryOnHand", FileManager::kAllComponents, 1);
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"b2", "b3"}));
  item_.Category = "B";
  item_.OnHand = core::Decimal::FromString("1.5");
  items_.SetPosition("KeyCategoryOnHand", FileManager::kAllComponents, 1);
  EXPECT_EQ(Walk(items_, Id, false), (std::vector<std::string>{"b1"}));

  // A span of values: from the first to the last, nothing after it; the next walk has no end.
  item_.Category = "A";
  items_.SetSpan("KeyCategoryOnHand", core::Value(std::string("B")));
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"a1", "b1", "b2", "b3"}));
  EXPECT_EQ(items_.TryNext(), Status::kEndOfFile);

  // Without a prefix the walk goes on into the next category.
  item_.Category = "B";
  item_.OnHand = 3;
  items_.SetPosition("KeyCategoryOnHand");
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"b3", "c1"}));

  // A descending component: categories downwards, ids upwards within one.
  items_.SetOrder("KeyCategoryDown");
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"c1", "b1", "b2", "b3", "a1"}));
  item_.Category = "B";
  item_.ItemID = "b2";
  items_.SetPosition("KeyCategoryDown");
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"b2", "b3", "a1"}));
  item_.Category = "B";
  item_.ItemID = "b2";
  items_.SetPosition("KeyCategoryDown");
  EXPECT_EQ(Walk(items_, Id, false), (std::vector<std::string>{"b2", "b1", "c1"}));

  ASSERT_EQ(items_.TryFirst("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "a1");
  ASSERT_EQ(items_.TryLast("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "c1");
  EXPECT_EQ(items_.TryNext(), Status::kEndOfFile);
}

TEST_P(FileManagerTest, WalkContinuesAcrossDuplicatesAndDeletes) {
  for (int i = 0; i < 5; ++i) AddItem(items_, "d" + std::to_string(i), "X", "7");
  items_.Clear();
  item_.Category = "X";
  items_.SetPrefix("KeyCategoryOnHand", 1);
  std::vector<std::string> seen;
  while (items_.TryNext() == Status::kOk) {
    seen.push_back(item_.ItemID.str());
    ASSERT_EQ(items_.TryDelete(), Status::kOk);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4"}));
  EXPECT_EQ(items_.Records(), 0);
}

TEST_P(FileManagerTest, LongWalksReadAheadAndSeeThisThreadsWritesAtOnce) {
  // Enough rows for several batches read ahead, walked both ways and turned round in the middle.
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "k%03d", i);
    ids.push_back(id);
    AddItem(items_, id);
  }
  items_.SetOrder("KeyItemID");
  EXPECT_EQ(Walk(items_, Id), ids);
  items_.SetOrder("KeyItemID");
  auto reversed = Walk(items_, Id, false);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(reversed, ids);
  items_.Clear();
  item_.ItemID = "k100";
  items_.SetPosition("KeyItemID");
  for (int i = 0; i < 30; ++i) ASSERT_EQ(items_.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "k129");
  ASSERT_EQ(items_.TryPrevious(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "k128");

  // A row this thread adds or removes ahead of the walk (through another manager) is seen by the next
  // read, although the rows after the position had already been read ahead.
  ItemRecord other;
  FileManager alias(ItemAliasSchema(), other);
  items_.Clear();
  item_.ItemID = "k200";
  items_.SetPosition("KeyItemID");
  ASSERT_EQ(items_.TryNext(), Status::kOk);
  ASSERT_EQ(items_.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str(), "k201");
  AddItem(alias, "k201a");
  other.ItemID = "k202";
  ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
  ASSERT_EQ(alias.TryDelete(), Status::kOk);
  std::vector<std::string> next;
  for (int i = 0; i < 3 && items_.TryNext() == Status::kOk; ++i) next.push_back(item_.ItemID.str());
  EXPECT_EQ(next, (std::vector<std::string>{"k201a", "k203", "k204"}));
}

// A walk goes on from each row as it was stored, whatever its reader does to the buffer between
// reads (a key changed and never written, a write through another manager that drops the rows read
// ahead); a walk of some fields leaves the buffer's other fields as the reader set them.
TEST_P(FileManagerTest, WalkGoesOnFromTheRowAsStoredWhateverTheBufferHolds) {
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "w%03d", i);
    ids.push_back(id);
    AddItem(items_, id, "cat", std::to_string(i).c_str());
  }
  ItemRecord other;
  FileManager alias(ItemAliasSchema(), other);
  for (const bool some : {false, true}) {
    SCOPED_TRACE(some ? "some fields" : "every field");
    items_.Clear();
    ASSERT_EQ(items_.SetOrder("KeyItemID"), Status::kOk);
    if (some) items_.WalkFields(items_.FieldBits({"ItemID", "OnHand"}));
    std::vector<std::string> seen;
    int row = 0;
    while (items_.TryNext() == Status::kOk) {
      seen.push_back(IdOnHand(item_));
      if (some) {
        EXPECT_EQ(item_.Description.str(), row == 0 ? "" : "set by the reader");
      }
      item_.ItemID = "a";  // before every row: a walk from the buffer would start again
      item_.Description = "set by the reader";
      // Now and then a write of this thread: the rows read ahead are read again from the position.
      if (++row % 7 == 0) {
        other.ItemID = ids[static_cast<std::size_t>(row)];
        ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
        other.Level = static_cast<std::int16_t>(row);
        ASSERT_EQ(alias.TryUpdate(), Status::kOk);
      }
    }
    ASSERT_EQ(seen.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(seen[i], ids[i] + "/" + std::to_string(i) + ".0000");
  }
}

TEST_P(FileManagerTest, FileOrderIsTheOrderRowsWereAdded) {
  for (const char* id : {"z", "m", "a", "q"}) AddItem(items_, id);
  items_.SetFileOrder();
  EXPECT_EQ(Walk(items_, Id), (std::vector<std::string>{"z", "m", "a", "q"}));
  items_.SetFileOrder();
  EXPECT_EQ(Walk(items_, Id, false), (std::vector<std::string>{"q", "a", "m", "z"}));
  EXPECT_EQ(items_.Records(), 4);
}

TEST_P(FileManagerTest, PrimedNumbersAreNeverHandedOutTwice) {
  ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
  EXPECT_EQ(item_.RecordID, 1u);
  EXPECT_EQ(item_.Active, 1) << "initial value";
  items_.CancelPrime();
  ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
  EXPECT_EQ(item_.RecordID, 2u) << "a withdrawn number stays used";
  item_.ItemID = "first";
  ASSERT_EQ(items_.TryInsert(), Status::kOk);
  EXPECT_EQ(item_.RecordID, 2u);
  ASSERT_EQ(items_.TryDelete(), Status::kOk);
  ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
  EXPECT_EQ(item_.RecordID, 3u) << "the number of a deleted row is not reused";

  // A row inserted with its own number moves the numbering past it; an insert with 0 draws one.
  items_.Clear();
  item_.ItemID = "explicit";
  item_.RecordID = 10;
  ASSERT_EQ(items_.TryInsert(), Status::kOk);
  items_.Clear();
  item_.ItemID = "drawn";
  ASSERT_EQ(items_.TryInsert(), Status::kOk);
  EXPECT_EQ(item_.RecordID, 11u);

  // Another buffer over the same table shares the numbering.
  ItemRecord other;
  FileManager alias(ItemAliasSchema(), other);
  ASSERT_EQ(alias.TryPrimeRecord(), Status::kOk);
  EXPECT_EQ(other.RecordID, 12u);
}

TEST_P(FileManagerTest, DuplicateKeysAreRefusedNamingTheKey) {
  RecordingHandler handler;
  items_.SetErrors(&handler);
  AddItem(items_, "dup");
  AddItem(items_, "other");

  items_.Clear();
  item_.ItemID = "dup  ";
  EXPECT_EQ(items_.TryInsert(), Status::kDuplicateKey);
  EXPECT_EQ(LastError().code, 40);
  EXPECT_EQ(LastError().key, "KeyItemID");
  EXPECT_EQ(LastError().Message(), "Creates Duplicate Key Inserting Item");
  EXPECT_TRUE(handler.errors.empty()) << "Try variants report nothing";

  // Changing a row onto another's key value: Update refuses and tells the handler.
  item_.ItemID = "other";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.ItemID = "dup";
  EXPECT_EQ(items_.Update(), Status::kDuplicateKey);
  ASSERT_EQ(handler.errors.size(), 1u);
  EXPECT_EQ(handler.errors[0].key, "KeyItemID");
  EXPECT_EQ(handler.errors[0].action, "Saving");
  EXPECT_EQ(handler.errors[0].file, "Item");

  // Rewriting a row with its own key value is no duplicate.
  item_.ItemID = "other";
  EXPECT_EQ(items_.TryUpdate(), Status::kOk);
  EXPECT_EQ(items_.Records(), 2);

  // Reporting reads: not found is reported, the end of a walk is not.
  item_.ItemID = "missing";
  EXPECT_EQ(items_.Fetch("KeyItemID"), Status::kNotFound);
  EXPECT_EQ(handler.errors.size(), 2u);
  items_.SetOrder("KeyItemID");
  while (items_.Next() == Status::kOk) {
  }
  EXPECT_EQ(handler.errors.size(), 2u);
}

TEST_P(FileManagerTest, WritesNeedACurrentRecord) {
  items_.Clear();
  EXPECT_EQ(items_.TryUpdate(), Status::kEndOfFile);
  EXPECT_EQ(items_.TryDelete(), Status::kEndOfFile);
  AddItem(items_, "gone");
  ItemRecord other;
  FileManager alias(ItemAliasSchema(), other);
  other.ItemID = "gone";
  ASSERT_EQ(alias.TryFetch("IT1:KeyItemID"), Status::kOk);
  ASSERT_EQ(alias.TryDelete(), Status::kOk);
  EXPECT_EQ(items_.TryUpdate(), Status::kNotFound);
  EXPECT_EQ(items_.TryDelete(), Status::kNotFound);
}

// Every kind of field survives a write and a read: outside a transaction, and inside one, where the
// row read back is the one the transaction holds.
TEST_P(FileManagerTest, RecordReadAndWrittenBackKeepsEveryField) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
    std::unique_ptr<Transaction> tx;
    if (inTransaction)
      tx = std::make_unique<Transaction>(std::vector<FileManager*>{&items_}, Company::BusyTimeout());
    const char* id = inTransaction ? "HELD" : "ALL";
    items_.Clear();
    item_.ItemID = id;
    item_.Description = "Déjà vu, 25 characters or more of text";
    item_.Category = "Cat";
    item_.OnHand = core::Decimal::FromString("-12345678901.2345");
    item_.OnOrder = core::Decimal::FromString("0.0001");
    item_.Price = core::Decimal::FromString("-1234567890123456.123456789012345");
    item_.Active = 0;
    item_.AverageCost = 0.1 + 0.2;
    item_.Weight = 1.25f;
    item_.Level = -7;
    item_.Code = "ab  ";
    item_.ModifyDate = core::MakeDate(2, 29, 2024);
    item_.ModifyTime = core::MakeTime(23, 59, 59, 99);
    ASSERT_EQ(items_.TryInsert(), Status::kOk);
    const ItemRecord written = item_;
    EXPECT_NE(written.RecordID, 0u);

    ItemRecord read;
    FileManager alias(ItemAliasSchema(), read);
    read.ItemID = id;
    ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
    ASSERT_EQ(alias.TryUpdate(), Status::kOk);
    read = ItemRecord{};
    read.ItemID = id;
    ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
    EXPECT_EQ(read.RecordID, written.RecordID);
    EXPECT_EQ(read.Description, written.Description);
    EXPECT_EQ(read.Category, written.Category);
    EXPECT_EQ(read.OnHand, written.OnHand);
    EXPECT_EQ(read.OnOrder, written.OnOrder);
    EXPECT_EQ(read.Price, written.Price);
    EXPECT_EQ(read.Active, written.Active);
    EXPECT_EQ(read.AverageCost, written.AverageCost);
    EXPECT_EQ(read.Weight, written.Weight);
    EXPECT_EQ(read.Level, written.Level);
    EXPECT_EQ(read.Code.str(), "ab  ") << "a CSTRING keeps its blanks";
    EXPECT_EQ(read.ModifyDate.value, written.ModifyDate.value);
    EXPECT_EQ(read.ModifyTime.value, written.ModifyTime.value);
    // A CSTRING's blanks are a change of their own.
    read.Code = "ab";
    ASSERT_EQ(alias.TryUpdate(), Status::kOk);
    read.Code = "zz";
    ASSERT_EQ(alias.Reget(alias.CurrentRowId()), Status::kOk);
    EXPECT_EQ(read.Code.str(), "ab");
    if (tx) {
      ASSERT_EQ(tx->Commit(), Status::kOk);
    }
  }
}

// An insert leaves blank fields to the column's default; rows bringing many different mixes of
// blank fields (more than a file keeps statements for) are each stored exactly as written.
TEST_P(FileManagerTest, RowsWithEveryMixOfBlankFieldsAreStoredAsWritten) {
  auto fill = [](ItemRecord& r, int mix) {
    r = ItemRecord{};
    r.ItemID = "MIX" + std::to_string(mix);
    if (mix & 1) r.Description = "described " + std::to_string(mix);
    if (mix & 2) r.Category = "C" + std::to_string(mix);
    if (mix & 4) r.OnHand = core::Decimal(mix);
    if (mix & 8) r.Price = core::Decimal::FromString("0.000000000000001");
    if (mix & 16) r.Active = 1;
    if (mix & 32) r.Level = static_cast<std::int16_t>(-mix);
  };
  for (int mix = 0; mix < 64; ++mix) {
    fill(item_, mix);
    ASSERT_EQ(items_.TryInsert(), Status::kOk) << mix;
  }
  for (int mix = 0; mix < 64; ++mix) {
    SCOPED_TRACE(mix);
    ItemRecord expected;
    fill(expected, mix);
    items_.Clear();
    item_.ItemID = expected.ItemID;
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    EXPECT_EQ(item_.Description, expected.Description);
    EXPECT_EQ(item_.Category, expected.Category);
    EXPECT_EQ(item_.OnHand, expected.OnHand);
    EXPECT_EQ(item_.Price, expected.Price);
    EXPECT_EQ(item_.Active, expected.Active);
    EXPECT_EQ(item_.Level, expected.Level);
  }
}

TEST_P(FileManagerTest, FetchByCompositeValue) {
  PriceRecord price;
  FileManager prices(PriceSchema(), price);
  AddItem(items_, "WIDGET");
  EXPECT_EQ(items_.TryFetchComposite("KeyItemID", "WIDGET                   "), Status::kOk);
  EXPECT_EQ(items_.TryFetchComposite("KeyItemID", "WIDGET"), Status::kOk);
  EXPECT_EQ(items_.TryFetchComposite("KeyItemID", "WIDGETS"), Status::kNotFound);
  EXPECT_THROW(prices.TryFetchComposite("KeyItemLevel", "WIDGET"), std::invalid_argument);
  EXPECT_THROW(items_.TryFetch("NoSuchKey"), std::out_of_range);
}

TEST_P(FileManagerTest, ChangeDetectionStopsALostUpdateFromAnotherConnection) {
  AddItem(items_, "shared", "", "5");
  item_.ItemID = "shared";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const RecordImage asRead = items_.Snapshot();

  // Another user (another thread, its own connection) changes the row in between.
  std::thread other([] {
    ItemRecord r;
    FileManager fm(ItemSchema(), r);
    r.ItemID = "shared";
    ASSERT_EQ(fm.TryFetch("KeyItemID"), Status::kOk);
    r.OnHand = 7;
    ASSERT_EQ(fm.TryUpdate(), Status::kOk);
  });
  other.join();

  item_.Description = "my change";
  EXPECT_EQ(items_.TryUpdateIfUnchanged(asRead), Status::kChanged);
  EXPECT_EQ(LastError().text, "Record Changed By Another Station");
  ItemRecord check;
  FileManager alias(ItemAliasSchema(), check);
  check.ItemID = "shared";
  ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(check.OnHand.ToString(), "7.0000") << "the other user's change is kept";
  EXPECT_EQ(check.Description.str(), "shared");

  // Read again, change, save: accepted; an unchanged row saves too.
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const RecordImage fresh = items_.Snapshot();
  item_.Description = "my change";
  EXPECT_EQ(items_.TryUpdateIfUnchanged(fresh), Status::kOk);

  // Deleted by the other user meanwhile.
  const RecordImage before = items_.Snapshot();
  ASSERT_EQ(alias.TryFetch("KeyItemID"), Status::kOk);
  ASSERT_EQ(alias.TryDelete(), Status::kOk);
  EXPECT_EQ(items_.TryUpdateIfUnchanged(before), Status::kNotFound);
}

TEST_P(FileManagerTest, GenericFieldAccessAndErrors) {
  items_.Clear();
  items_.Set("IT:ItemID", core::Value(std::string("gen")));
  items_.Set("OnHand", core::Value(core::Decimal::FromString("1.23456")));
  EXPECT_EQ(item_.ItemID.str(), "gen");
  EXPECT_EQ(item_.OnHand.ToString(), "1.2346");
  EXPECT_EQ(std::get<std::string>(items_.Get("itemid")), "gen");
  EXPECT_THROW(items_.Get("IT1:ItemID"), std::out_of_range);
  EXPECT_EQ(ErrorText(35), "Record Not Found");
  EXPECT_EQ(ErrorText(33), "Record Not Available");
}

PLR_ON_BOTH_BACKENDS(FileManagerTest);

}  // namespace
}  // namespace plr::data::testing
