// The posting hand-off as the domain runs it (the backup and posting steps are the test's own) and as
// the lists show it: a read failure of the user's own row, a backup that did not complete and a busy
// company stop it before anything is posted.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/posting/handoff.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/tests/batches_fixture.h"
#include "plrin/ticket_frame/posting_window.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using domain::SecondTicketSet;
using posting::HandoffKind;

class HandoffCompany : public BatchesTest {
 protected:
  void SetUp() override {
    BatchesTest::SetUp();
    SetSystem(0, 0);
    AddItem("BOLT");
    AddStock("BOLT", "WH", "A1", "20");
    AddLayer("BOLT", "WH", "A1", "20", 2.0);
    AddBatch(1, "ADM", 0, "ADM");  // tagged (and so claimed) for posting
    ticket_ = AddTicket(SecondTicketSet(), 1);
    AddLine(SecondTicketSet(), ticket_, "BOLT", "WH", "A1", "5", "Job");
  }
  // Runs the hand-off with steps that record what they were asked to do; the posting step posts.
  posting::HandoffOutcome Run(bool backupCompletes = true) {
    posting::HandoffSteps steps;
    steps.backup = [this, backupCompletes] {
      calls_.push_back("backup");
      return backupCompletes;
    };
    steps.post = [this](const siblings::PostingRequest& r) {
      calls_.push_back("post");
      if (posting::Post(r).tickets > 0) pd::POSTTYPE = pd::kPostingDone;
    };
    steps.refresh = [this] { calls_.push_back("refresh"); };
    return posting::PostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, steps);
  }
  // Whether the own activity was cleared: another logged-in user may begin one.
  static bool ActivityCleared() {
    const bool begun = posting::BeginActivity("WHS", "PAL", "x").result == posting::ActivityResult::kRecorded;
    posting::EndActivity("WHS", "PAL");
    return begun;
  }

  std::uint32_t ticket_ = 0;
  std::vector<std::string> calls_;
};

// The hand-off on both backends.
class HandoffTest : public testlib::OnBackends<HandoffCompany> {};
PLR_INSTANTIATE_ON_BACKENDS(HandoffTest);

// A row damaged in the embedded database's file (SQLite only).
class HandoffDamagedRowTest : public HandoffCompany {
 protected:
  // Leaves the user's own row with a value its field cannot hold, as a damaged page or another
  // program would: the row can no longer be read.
  void DamageOwnRow() {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((folder() / data::Company::kDatabaseName).c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE USERFILE SET PrePostBackup = 9999 WHERE UserID = 'ADM'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
};

TEST_P(HandoffTest, StepsRunInOrderAndOnlyWhenAllowed) {
  struct Case {
    const char* name;
    std::uint8_t backupAsked;
    bool backupCompletes;
    HandoffKind kind;
    std::vector<std::string> calls;
    std::uint8_t posted;
  };
  const Case cases[] = {
      {"no backup asked", 0, true, HandoffKind::kOk, {"post", "refresh"}, 1},
      {"backup first", 1, true, HandoffKind::kOk, {"backup", "post", "refresh"}, 1},
      {"backup did not complete", 1, false, HandoffKind::kBackupFailed, {"backup"}, 0},
  };
  AddUser("ADM", "Ada", "Moss");
  AddNetUser("ADM");
  AddNetUser("WHS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    // A fresh ticket in batch 1 for each case; the earlier ones are posted or stay as they were.
    const std::uint32_t ticket = AddTicket(SecondTicketSet(), 1);
    AddLine(SecondTicketSet(), ticket, "BOLT", "WH", "A1", "1", "Job");
    pd::USERFILERecord own;
    data::FileManager users(pd::USERFILESchema(), own);
    own.UserID = "ADM";
    ASSERT_EQ(users.TryFetch("KeyUserID"), data::Status::kOk);
    own.PrePostBackup = c.backupAsked;
    ASSERT_EQ(users.TryUpdate(), data::Status::kOk);
    pd::POSTTYPE = 0;
    const auto out = Run(c.backupCompletes);
    EXPECT_EQ(out.kind, c.kind) << out.message;
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(Ticket(SecondTicketSet(), ticket).Posted, c.posted);
    EXPECT_TRUE(ActivityCleared());
    ExpectInvariant();
  }
}

TEST_F(HandoffDamagedRowTest, AnUnreadableOwnRowStopsThePostingBeforeTheBackup) {
  AddUser("ADM", "Ada", "Moss", 1);
  AddNetUser("ADM");
  AddNetUser("WHS");
  DamageOwnRow();
  const std::uint8_t postType = pd::POSTTYPE;
  const auto out = Run();
  EXPECT_EQ(out.kind, HandoffKind::kFileError);
  EXPECT_FALSE(out.message.empty());
  EXPECT_NE(out.error.code, 0);
  EXPECT_TRUE(calls_.empty()) << calls_.front();  // neither the backup nor the posting ran
  EXPECT_EQ(pd::POSTTYPE, postType);
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  EXPECT_TRUE(ActivityCleared());

  // The list shows it as the file error it is, and posts nothing.
  driver_.Answer("&OK");
  const auto shown = RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, {});
  EXPECT_EQ(shown.kind, HandoffKind::kFileError);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "File Error");
  EXPECT_EQ(driver_.messages()[0].request.text, shown.message);
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

// NetNotify.ini, where a posting is announced, planted as a pipe, as a link to the zero device or as a
// huge file: the posting stops before it begins, at once, with a message naming the file, and the
// file is left as it was.
// The files beside the company (SQLite only: they do not depend on the backend).
class HandoffFilesTest : public HandoffCompany {};

TEST_F(HandoffFilesTest, APlantedNotifyFileStopsThePostingNamingIt) {
  AddUser("ADM", "Ada", "Moss");
  AddNetUser("ADM");
  AddNetUser("WHS");
  const std::filesystem::path notify = folder() / "NetNotify.ini";
  struct Planted {
    const char* name;
    std::function<bool()> plant;
    const char* says;
  };
  const Planted cases[] = {
      {"pipe", [&] { return ::mkfifo(notify.c_str(), 0600) == 0; }, ": not a file"},
      {"link to the zero device", [&] { return ::symlink("/dev/zero", notify.c_str()) == 0; },
       ": not a file"},
      {"200 MB file",
       [&] {
         std::ofstream(notify) << "[PAL]\n";
         return ::truncate(notify.c_str(), 200L * 1024 * 1024) == 0;
       },
       " is too large (209715200 bytes; at most 65536 are read)"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.plant());
    const std::filesystem::file_type planted = std::filesystem::symlink_status(notify).type();
    calls_.clear();
    const auto out = Run();
    EXPECT_EQ(out.kind, HandoffKind::kFailed);
    EXPECT_EQ(out.message,
              "The posting cannot be announced: " +
                  (c.says[0] == ':' ? "cannot read " + notify.string() + c.says : notify.string() + c.says));
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(ActivityCleared());
    // The list shows it under the posting's title.
    const std::size_t shown = driver_.messages().size();
    driver_.Answer("&OK");
    RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, {});
    ASSERT_EQ(driver_.messages().size(), shown + 1);
    EXPECT_EQ(driver_.messages()[shown].request.title, "Posting");
    EXPECT_EQ(driver_.messages()[shown].request.text, out.message);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(std::filesystem::symlink_status(notify).type(), planted);
    EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
    std::filesystem::remove(notify);
  }
  ExpectInvariant();
}

TEST_P(HandoffTest, ABusyCompanyIsShownAndNothingRuns) {
  AddUser("ADM", "Ada", "Moss");
  AddUser("WHS", "Wanda", "Hale");
  AddNetUser("ADM");
  AddNetUser("WHS", "PAL", "posting Inventory Adjustments");
  const auto out = Run();
  EXPECT_EQ(out.kind, HandoffKind::kBusy);
  EXPECT_TRUE(calls_.empty());
  driver_.Answer("&OK");
  RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, {});
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Please Wait ...");
  EXPECT_EQ(driver_.messages()[0].request.text,
            "Right now Wanda H. is posting Inventory Adjustments.|You may post when they are finished.");
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
