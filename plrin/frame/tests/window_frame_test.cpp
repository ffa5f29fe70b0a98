// The procedure frame through the scripted driver: request and response, lookups, view mode, window
// positions, the close-down handshake, F7, help, and the shared refusals and records.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/ini.h"
#include "platform/kits/help.h"
#include "platform/ui/window.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/library.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {
namespace {

using test::TestWindow;

// A list window: its close button answers 2 in a lookup and 1 otherwise; it calls a form as
// procedure 1.
class ListProcedure : public TestWindow {
 public:
  // The init hook runs while the window opens. Procedure 1 captures this, so the object has to
  // stay where it is for as long as the window can call it.
  ListProcedure() : TestWindow("FrameList") {
    init = [](TestWindow& w) { w.AddListClose(w.Id("?Close")); };
    SetProcedure(1, [this] { ++formCalls; });
  }
  int formCalls = 0;
};

// The user's settings folder and the library's settings file as they were, put back when it goes.
class UserSettingsKept {
 public:
  UserSettingsKept() : kept_(LibraryIni().Path()) {
    // The value is copied because a later setenv may invalidate the pointer from getenv. A
    // variable that was not set leaves home_ empty, which the destructor tells apart from one set
    // to an empty string.
    if (const char* home = std::getenv("XDG_CONFIG_HOME"); home != nullptr) home_ = home;
  }
  ~UserSettingsKept() {
    if (home_) {
      ::setenv("XDG_CONFIG_HOME", home_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    LibraryIni().Init(kept_);
  }
  // A copy would put the settings back a second time, when it is destroyed itself.
  UserSettingsKept(const UserSettingsKept&) = delete;
  UserSettingsKept& operator=(const UserSettingsKept&) = delete;

 private:
  std::filesystem::path kept_;
  std::optional<std::string> home_;
};

class WindowFrameTest : public test::DriverTest {
 protected:
  // Request and response are globals that a window reads as it opens, so a value left by an
  // earlier test would change how the next one starts.
  void SetUp() override {
    DriverTest::SetUp();
    plrdata::GLOBALREQUEST = 0;
    plrdata::GLOBALRESPONSE = 0;
  }
  void TearDown() override {
    plrdata::PRESERVEWINDOWLOCATIONS = 0;
    plrdata::STARTX = plrdata::STARTY = 0;
    plrdata::WE = {};
    plrdata::INREADONLY = 0;
    plrdata::GLO = {};
  }
};

TEST_F(WindowFrameTest, RequestAndResponseOfAList) {
  struct Case {
    int request;
    int response;
  };
  // Request 4 is the lookup and is answered with 2; 0 and 2 stand for the other ways of opening
  // the list and give 1.
  for (const Case c : {Case{4, 2}, Case{0, 1}, Case{2, 1}}) {
    plrdata::GLOBALREQUEST = static_cast<std::uint8_t>(c.request);
    // 9 is no answer of this list, so the 0 seen inside the window and the response seen
    // afterwards must both have been set by the frame.
    plrdata::GLOBALRESPONSE = 9;
    driver_.In("FrameList")
        .Do(
            [&](ui::Window&) {
              // Opening took the request and cleared both values for the procedures it calls.
              EXPECT_EQ(plrdata::GLOBALREQUEST, 0);
              EXPECT_EQ(plrdata::GLOBALRESPONSE, 0);
              // The error manager carries the procedure's name only while it runs; after Run it is
              // blank again.
              EXPECT_EQ(LibraryErrors().ProcedureName(), "FrameList");
            },
            "values cleared")
        .Press("?Close")
        .ExpectClose(c.response);
    ListProcedure list;
    EXPECT_EQ(list.Run(), c.response);
    EXPECT_EQ(plrdata::GLOBALRESPONSE, c.response) << "request " << c.request;
    EXPECT_EQ(LibraryErrors().ProcedureName(), "");
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

TEST_F(WindowFrameTest, AListOpenedToViewNeverCallsItsForm) {
  // Request 6 opens the list to view only.
  plrdata::GLOBALREQUEST = 6;
  int answers[3] = {};
  ListProcedure list;
  driver_.In("FrameList")
      .Do(
          [&](ui::Window&) {
            // Asks for procedure 1 with requests 1, 2 and 3. Each must come back as 2, the
            // cancelled answer, without the form being called.
            for (int i = 0; i < 3; ++i) answers[i] = list.Run(1, i + 1);
          },
          "insert, change, delete")
      .Press("?Close")
      .ExpectClose(1);
  list.Run();
  EXPECT_EQ(list.formCalls, 0);
  for (int a : answers) EXPECT_EQ(a, 2);
}

TEST_F(WindowFrameTest, ACalledProcedureGetsNoRequestUnlessOneIsSet) {
  plrdata::GLOBALREQUEST = 2;
  // Starts at -1 so that the 0 expected below also proves that the procedure ran.
  int seen = -1;
  ListProcedure list;
  // The list's own request, 2, must not leak into what it calls: it was taken and the global
  // cleared before init runs.
  list.SetProcedure(2, [&] { seen = plrdata::GLOBALREQUEST; });
  list.init = [](TestWindow& w) {
    w.AddListClose(w.Id("?Close"));
    w.RunProcedure(2);  // called from Init after the request was taken
  };
  driver_.In("FrameList").Press("?Close").ExpectClose(1);
  list.Run();
  EXPECT_EQ(seen, 0);
}

TEST_F(WindowFrameTest, WindowPositionIsKeptAlwaysAndRestoredOnlyWhenPreserved) {
  LibraryIni().Update("FrameForm", "XPos", "");  // start without a kept position
  plrdata::STARTX = 7;
  plrdata::STARTY = 9;
  plrdata::PRESERVEWINDOWLOCATIONS = 0;
  driver_.In("FrameForm")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.at.x, 7);
        EXPECT_EQ(w.at.y, 9);
        w.UserResize(300, 160);
        w.at.x = 40;
      })
      .Press("?Cancel")
      .ExpectClose(2);
  TestWindow("FrameForm").Run();
  // Stored although preserving is off. The default of -1 would show that nothing had been written.
  EXPECT_EQ(LibraryIni().FetchLong("FrameForm", "XPos", -1), 40);

  driver_.In("FrameForm")
      .Do([](ui::Window& w) {
        // The kept 40 is not used while preserving is off, so the window opens at STARTX again;
        // closing it then stores 55 over the 40.
        EXPECT_EQ(w.at.x, 7);
        w.at.x = 55;
      })
      .Press("?Cancel");
  TestWindow("FrameForm").Run();

  plrdata::PRESERVEWINDOWLOCATIONS = 1;
  driver_.In("FrameForm")
      .Do([](ui::Window& w) { EXPECT_EQ(w.at.x, 55); })  // where it was when it last closed
      .Press("?Cancel");
  TestWindow("FrameForm").Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Every workstation of a user keeps its window positions in the user's one settings file. Another
// workstation (a process of its own) keeping its position of the same window between this one's
// write and its check is no failure of this workstation's write: nothing is said.
TEST_F(WindowFrameTest, APositionAnotherWorkstationKeptMeanwhileIsNoFailure) {
  // Made before the variable and the settings path are changed, because its constructor records
  // the values to put back; its destructor also runs when an ASSERT ends the test early.
  const UserSettingsKept restored;
  const std::filesystem::path dir = test::NewTempDir("config");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  // The folder follows the variable, so the settings file must be set up again after each change
  // of it.
  LibraryIni().Init(UserSettingsFolder() / Library::kSettingsFileName);
  // The other workstation closes its own FrameForm elsewhere, just after this one stored its place.
  struct OtherWorkstation : ui::WindowObserver {
    void Closed(ui::Window& w, int) override {
      const std::filesystem::path file = LibraryIni().Path();
      // A real second process writes through an IniFile of its own, so this process learns of the
      // change only from the file.
      const pid_t pid = ::fork();
      // Stores 140, as the window stands at 40. _exit ends the child without running the exit
      // handlers it inherited from the test program, and turns a failed write into status 1.
      if (pid == 0) _exit(core::IniFile(file).Set(w.name(), "XPos", std::to_string(w.at.x + 100)) ? 0 : 1);
      int status = -1;
      ::waitpid(pid, &status, 0);
      // Waiting for the child puts its write in the file before this process goes on; 0 means that
      // it ended normally and Set succeeded.
      EXPECT_EQ(status, 0);
    }
  } other;
  driver_.SetObserver(&other);
  driver_.In("FrameForm").Do([](ui::Window& w) { w.at.x = 40; }).Press("?Cancel").ExpectClose(2);
  TestWindow("FrameForm").Run();
  // The observer is a local of this test, so the driver must let go of it before it goes out of
  // scope.
  driver_.SetObserver(nullptr);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.messages().empty());

  std::filesystem::remove_all(dir);
}

// On a new account the user's settings folder does not exist yet: the first window that uses the
// settings file makes it, private to the user (0700), and its position is kept there. Where the
// folder cannot be made (a file stands in its place) the position cannot be kept, and the user is
// told so once in the process, not at every window.
TEST_F(WindowFrameTest, TheSettingsFolderIsMadeOnANewAccountAndAFailedWriteIsReportedOnce) {
  const UserSettingsKept restored;
  const std::filesystem::path dir = test::NewTempDir("config");
  // Points both the environment and the library's settings file at the given folder, in that
  // order.
  auto useConfigHome = [](const std::filesystem::path& folder) {
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    LibraryIni().Init(UserSettingsFolder() / Library::kSettingsFileName);
  };
  auto closeAt = [this](int x, bool told = false) {
    driver_.In("FrameForm").Do([x](ui::Window& w) { w.at.x = x; }).Press("?Cancel").ExpectClose(2);
    if (told) driver_.Answer("&OK");  // after the window closed, when its position was not kept
    TestWindow("FrameForm").Run();
  };

  // Neither new-account nor config exists, so three folders have to be made, counting the plrin
  // one below them, and each must be private to the user.
  const std::filesystem::path fresh = dir / "new-account" / "config";
  useConfigHome(fresh);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  closeAt(40);
  EXPECT_TRUE(std::filesystem::is_directory(fresh / "plrin"));
  for (const auto& folder : {dir / "new-account", fresh, fresh / "plrin"}) {
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
  }
  EXPECT_EQ(LibraryIni().FetchLong("FrameForm", "XPos", -1), 40);

  // A plain file in the folder's place makes creating plrin below it fail with the system's "Not a
  // directory", which the message passes on.
  const std::filesystem::path blocked = dir / "blocked";
  { std::ofstream(blocked) << "not a folder"; }
  useConfigHome(blocked);
  closeAt(41, true);
  // This write fails too, but no answer is queued because no second message may come. As the
  // report is given once in a process, the test also relies on no earlier test in the same process
  // having had a failed settings write.
  closeAt(42);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Settings Not Kept");
  EXPECT_NE(driver_.messages()[0].request.text.find((blocked / "plrin" / "plrin.INI").string()),
            std::string::npos);
  EXPECT_NE(driver_.messages()[0].request.text.find("Not a directory"), std::string::npos);

  std::filesystem::remove_all(dir);
}

TEST_F(WindowFrameTest, CloseDownHandshake) {
  // While CantCloseNow is set, a close-down request leaves the window open and only raises
  // MustClose. Once the flag is cleared, the next request closes the window with 2, the answer of
  // a cancelled form.
  plrdata::WE.CantCloseNow = 1;
  driver_.In("FrameForm")
      .CloseDown()
      .Do([](ui::Window& w) {
        EXPECT_FALSE(w.closed);
        EXPECT_EQ(plrdata::WE.MustClose, 1);
        plrdata::WE.CantCloseNow = 0;
      })
      .CloseDown()
      .ExpectClose(2);
  EXPECT_EQ(TestWindow("FrameForm").Run(), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(WindowFrameTest, OptionsComeFromTheSharedValues) {
  plrdata::STARTX = 3;
  plrdata::PRESERVEWINDOWLOCATIONS = 1;
  plrdata::OPENMAX = 1;
  plrdata::MAXHEIGHT = 300;
  plrdata::GLO.CONFIRMCANCEL = 1;
  plrdata::GLO.LISTBOXGREENBAR = 0x00EEFFEE;
  plrdata::GLO.RECORDCOUNTS = 1;
  plrdata::AnyFont.Disable = 0;
  plrdata::AnyFont.Fontname = "Liberation Serif";
  plrdata::AnyFont.FontSize = 11;
  // The options are held by value, so resetting the globals afterwards does not alter what was
  // checked.
  const ui::UiOptions o = ui::CurrentEnvironment().Options();
  EXPECT_EQ(o.startX, 3);
  EXPECT_TRUE(o.preserveWindowLocations);
  EXPECT_TRUE(o.openMax);
  EXPECT_EQ(o.maxHeight, 300);
  EXPECT_TRUE(o.confirmCancel);
  EXPECT_EQ(o.listGreenBar, 0x00EEFFEE);
  EXPECT_TRUE(o.recordCounts);
  EXPECT_FALSE(o.userFont.disable);
  EXPECT_EQ(o.userFont.name, "Liberation Serif");
  EXPECT_EQ(o.userFont.size, 11);
  // TearDown does not reset these two, so they are put back here.
  plrdata::OPENMAX = 0;
  plrdata::AnyFont = {};
}

TEST_F(WindowFrameTest, HelpOpensTheWindowsTopic) {
  kits::RecordingHelpOpener opener;
  kits::SetActiveHelpOpener(&opener);
  plrdata::HELPNAME = "/opt/pallaro/help";
  driver_.In("FrameList").Press("?Help").Press("?Close");
  TestWindow("FrameList").Run();
  // The active opener is a pointer to a local, so it is withdrawn as soon as the window has run;
  // the record can still be read from the object.
  kits::SetActiveHelpOpener(nullptr);
  const auto opened = opener.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].helpFile, "/opt/pallaro/help");
  // The topic is html/IN_, the window's name and .htm; a section, as in the next check, follows a
  // # sign.
  EXPECT_EQ(opened[0].topic, "html/IN_FrameList.htm");
  EXPECT_EQ(WindowHelpTopic("ItemForm", "prices"), "html/IN_ItemForm.htm#prices");

  // No page installed for the topic: the user is told so, nothing is opened.
  plrdata::HELPNAME = std::filesystem::temp_directory_path().string();
  driver_.In("FrameList").Press("?Help").Answer(1).Press("?Close");
  TestWindow("FrameList").Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text,
            "No help page is installed for this window (html/IN_FrameList.htm).|Help is looked for in " +
                std::filesystem::temp_directory_path().string() + ".");
  plrdata::HELPNAME = "";
}

TEST_F(WindowFrameTest, F7ChecksTheFocusedFieldAndOffersTheWords) {
  SpellLanguage = "en_US";
  plrdata::CONTROLPATH = "";
  driver_.In("FrameForm")
      .Type("?Description", "Teh red bolt")
      .Focus("?Description")
      .Key("F7Key")
      .Answer(1)  // the first suggestion
      .Answer("&OK")
      .Do([&](ui::Window& w) {
        ASSERT_FALSE(driver_.messages().empty());
        // Which word comes first depends on the installed dictionary, so the test takes it from
        // the first button and does not name one.
        const std::string suggestion = driver_.messages()[0].request.buttons[0];
        EXPECT_EQ(w.Screen(w.Id("?Description")), suggestion + " red bolt");
        // The correction must reach the field's value as well as the text on screen, or it would
        // be lost when the value is used.
        EXPECT_EQ(ui::ValueText(w.Value(w.Id("?Description"))), suggestion + " red bolt");
      })
      .Press("?Cancel");
  TestWindow("FrameForm").Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto& asked = driver_.messages();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].request.text, "\"Teh\" is not in the dictionary.");
  EXPECT_EQ(asked[0].request.title, "Spelling");
  const auto& buttons = asked[0].request.buttons;
  // At least one suggestion and the three fixed buttons; the check also keeps end() - 3 below
  // within the list.
  ASSERT_GE(buttons.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(buttons.end() - 3, buttons.end()),
            (std::vector<std::string>{"&Ignore", "&Add", "&Cancel"}));
  EXPECT_EQ(asked[1].request.text, "The spelling check is complete.");
  EXPECT_EQ(asked[1].request.title, "Spelling");
  EXPECT_EQ(asked[1].request.icon, ui::MessageIcon::kInformation);
}

TEST_F(WindowFrameTest, F7OnAControlWithoutTextOnlyCompletes) {
  // With nothing to check, the notice of completion is the only message, so a single answer is
  // enough.
  driver_.In("FrameForm").Focus("?Active").Key("F7Key").Answer("&OK").Press("?Cancel");
  TestWindow("FrameForm").Run();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text, "The spelling check is complete.");
}

TEST_F(WindowFrameTest, ReadOnlyRefusal) {
  struct Case {
    int readOnly;
    int beeps;
    bool refused;
  };
  plrdata::USERID = "JB";
  // The last case has beeps on but no read-only flag, which shows that the beep setting alone
  // refuses nothing.
  for (const Case c : {Case{1, 0, true}, Case{1, 1, true}, Case{0, 1, false}}) {
    plrdata::INREADONLY = static_cast<std::uint8_t>(c.readOnly);
    plrdata::GLO.AUDIBLEBEEPS = static_cast<std::uint8_t>(c.beeps);
    // Messages pile up over the cases, so each one is counted from where the previous one ended.
    const std::size_t before = driver_.messages().size();
    if (c.refused) driver_.Answer("&OK");
    EXPECT_EQ(RefuseReadOnly(), c.refused);
    ASSERT_EQ(driver_.messages().size(), before + (c.refused ? 1 : 0));
    if (!c.refused) continue;
    const ui::MessageRequest& m = driver_.messages().back().request;
    EXPECT_EQ(m.text, "User JB has read only privileges|in the Inventory module.");
    EXPECT_EQ(m.title, "Insufficient Access");
    EXPECT_EQ(m.icon, ui::MessageIcon::kInformation);
    // The setting for audible beeps changes only the sound of the message, not its text or the
    // refusal.
    EXPECT_EQ(m.beep, c.beeps == 1);
  }
}

// The log is a company file, so this needs the company fixture and not just the driver.
class ActivityLogTest : public test::CompanyTest {
 protected:
  void TearDown() override {
    plrdata::GLO = {};
    CompanyTest::TearDown();
  }
};

TEST_F(ActivityLogTest, WrittenOnlyWhenTheSwitchIsTwo) {
  plrdata::USERID = "JB";
  core::SetFixedNow(core::Now{core::MakeDate(3, 14, 2025), core::MakeTime(9, 30)});
  // 1 is not enough: the call returns false and the file stays empty.
  plrdata::GLO.LOGUSERACTIVITY = 1;
  EXPECT_FALSE(LogUserActivity("IN Maintain Item Price File", "Changed item (A) Bolt"));
  EXPECT_EQ(plrdata::Access.USERLOG.Records(), 0);
  plrdata::GLO.LOGUSERACTIVITY = 2;
  // Both texts are longer than their fields: of 50 characters the activity keeps 40, and of 120
  // the description keeps 100.
  EXPECT_TRUE(LogUserActivity(std::string(50, 'a'), std::string(120, 'd')));
  // Released before the ASSERTs, which could otherwise leave the clock fixed for later tests.
  core::SetFixedNow(std::nullopt);
  auto& log = plrdata::Access.USERLOG;
  ASSERT_EQ(log.Records(), 1);
  // Reading the first record fills the shared USL buffer, which the checks below look at.
  ASSERT_EQ(log.First("KeyRecordID"), data::Status::kOk);
  EXPECT_EQ(plrdata::USL.UserID, "JB");
  EXPECT_EQ(plrdata::USL.Date, core::MakeDate(3, 14, 2025));
  EXPECT_EQ(plrdata::USL.Time, core::MakeTime(9, 30));
  EXPECT_EQ(plrdata::USL.Activity.str(), std::string(40, 'a'));
  EXPECT_EQ(plrdata::USL.Description.str(), std::string(100, 'd'));
}

}  // namespace
}  // namespace plr::in
