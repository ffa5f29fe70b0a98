#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "platform/data/copy.h"
#include "platform/data/file_manager.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

// A company with rows of every stored form, copied to the other backend (or, without a server, to
// another embedded database) and back.
class CopyTest : public CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    if (IsSkipped()) return;
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    const char* ids[] = {"b", "A", "a ", "Zed", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89z", "m"};
    int n = 0;
    for (const char* id : ids) {
      AddItem(items_, id, n % 2 ? "Tools" : "tools", std::to_string(n * 3).c_str(), "", "-1.25");
      item_.Price = core::Decimal::FromString("-12345678901234.123456789012345");
      item_.AverageCost = 0.1 * n;
      item_.Weight = 2.5f;
      ASSERT_EQ(items_.TryUpdate(), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
      prices_.Clear();
      price_.ItemID = id;
      price_.Level = static_cast<std::uint8_t>(n);
      price_.Price = core::Decimal::FromString("1.5");
      ASSERT_EQ(prices_.TryInsert(), Status::kOk)
          << LastError().Message() << " " << LastError().driverMessage;
      ++n;
    }
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    ASSERT_EQ(items_.TryDelete(), Status::kOk) << "a gap in the row ids";
    ASSERT_EQ(tx.Commit(), Status::kOk);
    ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
    reserved_ = item_.RecordID;
    std::ofstream(folder_ / "company.id") << "DEMO\n";
    Company::Close();
  }
  void TearDown() override {
    for (const auto& s : schemas_) DropServerCompany(s);
    for (const auto& f : folders_) fs::remove_all(f);
    CompanyTest::TearDown();
  }
  // A new data folder on the server when there is one (and `server`), else embedded.
  fs::path Folder(bool server) {
    fs::path f = folder_.string() + "_copy" + std::to_string(folders_.size());
    fs::create_directories(f);
    folders_.push_back(f);
    if (server && !TestServer().empty()) schemas_.push_back(MakeServerCompany(f));
    return f;
  }
  // The items by the case-free key, and the prices, as text.
  std::vector<std::string> Rows(const fs::path& folder) {
    EXPECT_EQ(Company::Open(folder, {.create = false}), Status::kOk) << LastError().Message();
    std::vector<std::string> out;
    items_.SetOrder("KeyItemNoCase");
    while (items_.TryNext() == Status::kOk) {
      out.push_back(item_.ItemID.str() + "|" + item_.Category.str() + "|" + item_.OnHand.ToString() + "|" +
                    item_.Price.ToString() + "|" + std::to_string(item_.AverageCost) + "|" +
                    std::to_string(item_.RecordID) + "|" + std::to_string(items_.CurrentRowId()));
    }
    prices_.SetOrder("KeyItemLevel");
    while (prices_.TryNext() == Status::kOk)
      out.push_back(price_.ItemID.str() + "/" + std::to_string(price_.Level));
    return out;
  }

  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};
  std::uint32_t reserved_ = 0;
  std::vector<fs::path> folders_;
  std::vector<std::string> schemas_;
};

TEST_P(CopyTest, CopiesEveryFileToTheOtherBackendAndBackUnchanged) {
  const std::vector<std::string> before = Rows(folder_);
  Company::Close();
  const fs::path there = Folder(!OnServer());
  const fs::path back = Folder(OnServer());
  std::vector<CopiedFile> out, in;
  std::string error;
  int last = -1;
  CopyOptions options;
  options.progress = [&](int p) {
    EXPECT_GE(p, last);
    last = p;
    return true;
  };
  ASSERT_TRUE(CopyCompany(folder_, there, options, &out, &error)) << error;
  EXPECT_EQ(last, 100);
  ASSERT_TRUE(CopyCompany(there, back, {}, &in, &error)) << error;
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].table, in[i].table);
    EXPECT_EQ(out[i].rows, in[i].rows) << out[i].table;
    EXPECT_EQ(out[i].checksum, in[i].checksum) << out[i].table << ": the same stored values both ways";
  }
  EXPECT_TRUE(fs::exists(there / "company.id")) << "the company's other files go with it";

  for (const fs::path& f : {there, back}) {
    EXPECT_EQ(Rows(f), before) << f << ": same rows, same case-free order, same row ids";
    // The numbering goes on past the number reserved before the copy; new rows get new row ids.
    ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
    EXPECT_EQ(item_.RecordID, reserved_ + 1);
    item_.ItemID = "new";
    ASSERT_EQ(items_.TryInsert(), Status::kOk);
    EXPECT_GT(items_.CurrentRowId(), 7);
    Company::Close();
  }
}

TEST_P(CopyTest, RefusesACompanyAsTargetAndLeavesNothingWhenStopped) {
  const fs::path target = Folder(!OnServer());
  std::string error;
  // Stopped half way: the target holds no company afterwards, and a later copy goes through.
  CopyOptions stop;
  stop.progress = [](int p) { return p < 50; };
  EXPECT_FALSE(CopyCompany(folder_, target, stop, nullptr, &error));
  EXPECT_EQ(error, "The copy was cancelled.");
  if (!fs::exists(target / Company::kServerSettingsName)) {
    EXPECT_FALSE(fs::exists(target / Company::kDatabaseName)) << "the half-made database is removed";
  }
  ASSERT_TRUE(CopyCompany(folder_, target, {}, nullptr, &error)) << error;
  EXPECT_FALSE(CopyCompany(folder_, target, {}, nullptr, &error));
  EXPECT_EQ(error, "The target already holds a company; it is not overwritten.");
  EXPECT_FALSE(CopyCompany(folder_, folder_, {}, nullptr, &error));
  EXPECT_FALSE(CopyCompany(folder_ / "nowhere", target, {}, nullptr, &error));
}

// The copy made before posting: a complete embedded database of the company, whichever backend
// holds it, that opens as a company of its own.
TEST_P(CopyTest, BackupIsACompleteCompanyDatabase) {
  const std::vector<std::string> before = Rows(folder_);
  const fs::path restored = Folder(false);
  std::string error;
  ASSERT_TRUE(BackupCurrentCompany(restored / Company::kDatabaseName, {}, &error)) << error;
  EXPECT_FALSE(BackupCurrentCompany(restored / Company::kDatabaseName, {}, &error)) << "never over a file";
  Company::Close();
  EXPECT_EQ(Rows(restored), before);
  Company::Close();
}

}  // namespace

PLR_ON_BOTH_BACKENDS(CopyTest);

}  // namespace plr::data::testing
