/*
 * Runs a small list procedure and a small record form against scripted user input and checks the
 * responses, messages and stored rows they leave behind. A test queues steps on the script driver,
 * puts a request in the environment, then calls Run, which uses the steps up; the steps therefore
 * have to be queued first. The form edits the buffer of an in-memory file through bound entries,
 * and the file's own methods carry that buffer to and from its rows. The environment and the
 * driver reach the procedures through the scoped services of the fixture, not as arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {
namespace {

// The window names, equates and THG: names must match what the classes below open, look up and
// bind. Tests also rely on details here: req on ?Name, F10Key on ?Close, and ListW's 200 by 150
// size without resize.
constexpr const char* kDefs = R"(
window ListW "Things" at(10,10,200,150)
  list ?Browse:1 at(4,4,190,100) format("80L(2)|M~Name~@s30@")
  button ?Change "&Change"
  button ?Close "Cl&ose" key(F10Key)
end
window FormW "Thing"
  prompt "&Name:"
  entry ?Name use(THG:Name) picture(@s20) req
  entry ?Qty use(THG:Qty) picture(@n-7)
  button ?OK "OK" default
  button ?Cancel "Cancel"
end
)";

// Tests build rows by position, as in {1, "Washer", 5, 0}, so the field order matters.
struct Thing {
  int id = 0;
  core::Text<20> name;
  std::int64_t qty = 0;
  int version = 0;
};

// A primary file kept in memory, with a version number standing in for "changed by another user".
class MemoryFile : public FormFile {
 public:
  std::string Label() const override { return "Things"; }
  bool Prime(bool suppressClear, std::string*) override {
    if (!suppressClear) buffer = Thing{};
    // The id advances for each primed record and is not given back when the record is withdrawn.
    // With suppressClear the other fields keep what the buffer held.
    buffer.id = ++lastId;
    primed = true;
    return true;
  }
  // Nothing to remove from rows here: a primed record lives in the buffer until Insert. The count
  // lets a test see that the withdrawal happened.
  void CancelPrime() override {
    primed = false;
    ++withdrawn;
  }
  // Update compares this version with the row's, so the snapshot has to be taken before the user
  // starts editing.
  void TakeSnapshot() override { readVersion = buffer.version; }
  Result Insert(std::string* error) override {
    for (const auto& r : rows) {
      // Duplicates are judged by name, not by id. A refusal leaves the buffer and primed as they
      // were, so the same record can be inserted again under another name.
      if (r.name == buffer.name) {
        *error = "A thing named " + buffer.name.str() + " exists already.";
        return Result::kDuplicate;
      }
    }
    rows.push_back(buffer);
    primed = false;
    return Result::kOk;
  }
  Result Update(std::string*) override {
    for (auto& r : rows) {
      if (r.id != buffer.id) continue;
      // Tested before anything is written, so a refused update leaves the row alone. With a
      // snapshot of 0 and a row at 1 the answer is kChanged; with both at 0 the row is saved as
      // version 1. A second update then needs a new snapshot or Reload.
      if (r.version != readVersion) return Result::kChanged;
      buffer.version = r.version + 1;
      r = buffer;
      return Result::kOk;
    }
    return Result::kGone;
  }
  Result Delete(std::string*) override {
    // The version is not compared here. An erased count of 0 means the row had already gone.
    auto n = std::erase_if(rows, [&](const Thing& r) { return r.id == buffer.id; });
    return n ? Result::kOk : Result::kGone;
  }
  // Replaces the user's edits with the stored row and takes over its version, so that the next
  // Update passes the version test. When the row is gone, the buffer stays as it is.
  bool Reload() override {
    for (auto& r : rows) {
      if (r.id == buffer.id) {
        buffer = r;
        readVersion = r.version;
        return true;
      }
    }
    return false;
  }
  std::vector<Thing> rows;
  Thing buffer;
  int lastId = 0;
  int readVersion = 0;
  bool primed = false;
  int withdrawn = 0;
};

// Keeps a reference to the file, which must outlive the form. The entries are bound to the file's
// buffer, so typed values land where Insert and Update read them.
class ThingForm : public WindowManager {
 public:
  explicit ThingForm(MemoryFile& file) : WindowManager("UpdateThing"), file_(file) {}
  Level Init() override {
    // A base class that does not answer kBenign ends the start here, before a file or window is
    // set up.
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    SetPrimary(file_);
    if (OpenWindow("FormW") != Level::kBenign) return Level::kFatal;
    // Makes the saved name available to the history key; ?Qty is not registered.
    AddHistoryField(Id("?Name"));
    return Level::kBenign;
  }
  void BindControls() override {
    window().Bind("THG:Name", BindVar(file_.buffer.name));
    window().Bind("THG:Qty", BindVar(file_.buffer.qty));
  }
  // Gives a new record a quantity before the form is shown, so an insert in which ?Qty is left
  // alone stores 1.
  void PrimeFields() override { file_.buffer.qty = 1; }
  MemoryFile& file_;
};

class ThingList : public WindowManager {
 public:
  ThingList() : WindowManager("BrowseThings") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow("ListW") != Level::kBenign) return Level::kFatal;
    // Lets ?Close answer by the request the list was run with: 2 for a select, 1 for none or a
    // change.
    AddListClose(Id("?Close"));
    return Level::kBenign;
  }
  Level TakeAccepted() override {
    // Runs the procedure set under number 1 and keeps its answer before the base class handles the
    // button. The initial -1 of formAnswer shows that the button was never taken.
    if (event().control == Id("?Change")) formAnswer = Run(1, request::kChange);
    return WindowManager::TakeAccepted();
  }
  int formAnswer = -1;
};

class WindowManagerTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so env_ and driver_ must stay above use_:
  // they then exist before it and are destroyed after it. The one driver fills two of the service
  // slots.
  WindowManagerTest() : use_({&env_, &driver_, &driver_}) {
    // GoogleTest builds a new fixture for each test, so the same text is added again under the
    // same name every time.
    ResourceRegistry::Instance().AddText(kDefs, "wm_test.win");
  }
  BasicEnvironment env_;
  ScriptDriver driver_;
  ScopedServices use_;
  MemoryFile file_;
};

TEST_F(WindowManagerTest, ListAnswersByRequestAndHandsTheRequestOn) {
  struct Case {
    int request;
    int response;
  } cases[] = {{request::kNone, 1}, {request::kSelect, 2}, {request::kChange, 1}};
  for (const auto& c : cases) {
    driver_.In("ListW").Press("?Close").ExpectClose(c.response);
    env_.SetRequest(c.request);
    // A leftover answer that no case expects, so the check after the run proves that the list
    // wrote its own.
    env_.SetResponse(9);
    ThingList list;
    EXPECT_EQ(list.Run(), c.response);
    EXPECT_EQ(list.request(), c.request);
    EXPECT_EQ(env_.Response(), c.response);
    // The list has taken the request over: it still knows it, while the environment is back at 0
    // and does not pass it on to the next procedure.
    EXPECT_EQ(env_.Request(), 0);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  EXPECT_EQ(env_.procedureNames.front(), "BrowseThings");
  EXPECT_EQ(env_.procedureName, "");
}

TEST_F(WindowManagerTest, ViewingListAnswersCancelledWithoutCallingTheForm) {
  bool called = false;
  // F10Key is the key of ?Close, so it ends the list as the button would. A view request is not a
  // select, hence the answer 1.
  driver_.In("ListW").Press("?Change").Key("F10Key").ExpectClose(1);
  env_.SetRequest(request::kView);
  ThingList list;
  list.SetProcedure(1, [&] { called = true; });
  list.Run();
  EXPECT_FALSE(called);
  EXPECT_EQ(list.formAnswer, 2);
}

TEST_F(WindowManagerTest, NumberedRunPassesTheRequestAndReadsTheResponse) {
  int seenRequest = -1;
  driver_.In("ListW").Press("?Change").Press("?Close");
  ThingList list;
  // Stands in for the form: it reads the request Run(1, ...) passed on and answers 1, which must
  // come back as formAnswer.
  list.SetProcedure(1, [&] {
    seenRequest = env_.Request();
    env_.SetResponse(1);
  });
  list.Run();
  EXPECT_EQ(seenRequest, request::kChange);
  EXPECT_EQ(list.formAnswer, 1);
}

// The first close is refused, and the Do step can run just because the window is still open. It
// sees mustClose set, lifts the ban, and the second close then ends the list with 2.
TEST_F(WindowManagerTest, CloseDownIsRefusedWhileTheProgramCannotCloseNow) {
  env_.cantCloseNow = true;
  driver_.In("ListW")
      .CloseDown()
      .Do([&](Window&) {
        EXPECT_TRUE(env_.mustClose);
        env_.cantCloseNow = false;
      })
      .CloseDown()
      .ExpectClose(2);
  ThingList list;
  EXPECT_EQ(list.Run(), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(WindowManagerTest, PositionIsKeptAlwaysAndRestoredOnlyWhenPreserved) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("plr_ui_pos_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  env_.settings = std::make_unique<core::IniFile>(dir / "plrin.INI");
  env_.options.startX = 7;
  env_.options.startY = 9;
  driver_.In("ListW")
      .Do([](Window& w) {
        EXPECT_EQ(w.at.x, 7);
        EXPECT_EQ(w.at.y, 9);
        w.at.x = 100;
        w.at.width = 321;
      })
      .Press("?Close");
  ThingList().Run();
  EXPECT_EQ(env_.settings->Get("BrowseThings", "XPos", ""), "100");
  EXPECT_EQ(env_.settings->Get("BrowseThings", "Width", ""), "321");
  // The stored 100 is ignored while preserving is off, so the window opens at 7 again. Closing it
  // stores 7 and 200 over the earlier 100 and 321, which is what the third run finds.
  driver_.In("ListW").Do([](Window& w) { EXPECT_EQ(w.at.x, 7); }).Press("?Close");
  ThingList().Run();
  env_.options.preserveWindowLocations = true;
  driver_.In("ListW")
      .Do([](Window& w) {
        EXPECT_EQ(w.at.x, 7);  // the position stored by the last close (it had not moved)
        EXPECT_EQ(w.at.width, 200);
      })
      .Press("?Close");
  ThingList().Run();
  std::filesystem::remove_all(dir);
}

// A fixed window keeps the size of its definition whatever size was stored for it.
TEST_F(WindowManagerTest, AFixedWindowKeepsItsOwnSizeWhenPositionsArePreserved) {
  auto dir = std::filesystem::temp_directory_path() / ("plr_ui_size_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  env_.settings = std::make_unique<core::IniFile>(dir / "plrin.INI");
  // The position is taken from the settings, 30 instead of 10, but the stored 120 by 80 gives way
  // to the defined 200 by 150.
  env_.settings->Set("BrowseThings", "XPos", "30");
  env_.settings->Set("BrowseThings", "Width", "120");
  env_.settings->Set("BrowseThings", "Height", "80");
  env_.options.preserveWindowLocations = true;
  driver_.In("ListW")
      .Do([](Window& w) {
        EXPECT_EQ(w.at.x, 30);
        EXPECT_EQ(w.at.width, 200);
        EXPECT_EQ(w.at.height, 150);
      })
      .Press("?Close");
  ThingList().Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::filesystem::remove_all(dir);
}

TEST_F(WindowManagerTest, OpenMaxGivesListWindowsTheMaximumHeight) {
  env_.options.openMax = true;
  env_.options.maxHeight = 400;
  driver_.In("ListW").Do([](Window& w) { EXPECT_EQ(w.at.height, 400); }).Press("?Close");
  ThingList().Run();
}

TEST_F(WindowManagerTest, InsertChecksRequiredFieldsThenWritesTheRecord) {
  // The first OK fails on the blank name, Answer(1) dismisses the message, and the form stays open
  // for the second try. The quantity is never typed, so the stored 1 comes from PrimeFields.
  driver_.In("FormW")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?Qty")), "1"); }, "primed fields shown")
      .Press("?OK")
      .Answer(1)
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?Name")); }, "focus on the blank field")
      .Type("?Name", "Bolt")
      .Press("?OK")
      .ExpectClose(1);
  env_.SetRequest(request::kInsert);
  ThingForm form(file_);
  EXPECT_EQ(form.Run(), 1);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text, "A value is required for Name.");
  ASSERT_EQ(file_.rows.size(), 1u);
  EXPECT_EQ(file_.rows[0].name.str(), "Bolt");
  EXPECT_EQ(file_.rows[0].qty, 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A refused entry is quoted as typed (not as the field shows it again) and the field is named.
TEST_F(WindowManagerTest, ARefusedEntryQuotesWhatWasTypedAndNamesTheField) {
  // The refusal comes as soon as the entry is typed, before OK is pressed, so its message has to
  // be answered before the next Type step.
  driver_.In("FormW")
      .Type("?Qty", "abc")
      .Answer(1)
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?Qty")); }, "focus on the refused field")
      .Type("?Qty", "12")
      .Type("?Name", "Bolt")
      .Press("?OK")
      .ExpectClose(1);
  env_.SetRequest(request::kInsert);
  ThingForm form(file_);
  EXPECT_EQ(form.Run(), 1);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text, "\"abc\" is not a number: Qty takes a number.");
  EXPECT_EQ(driver_.messages()[0].request.title, "Invalid Entry");
  ASSERT_EQ(file_.rows.size(), 1u);
  EXPECT_EQ(file_.rows[0].qty, 12);
}

// Needs no window or script, as the text is built from the control, the typed text and the field
// name alone.
TEST(InvalidEntryText, SaysWhatTheFieldTakes) {
  auto control = [](const char* picture, ControlKind kind = ControlKind::kEntry) {
    Control c;
    c.kind = kind;
    c.picture = picture;
    c.rangeLow = 1;
    c.rangeHigh = 255;
    return c;
  };
  // The expected hint contains the current date, so it is formatted at run time; leading blanks
  // from the picture are cut off because the message has none.
  std::string today = core::Clip(core::Format(static_cast<long long>(core::Today().value), "@d1"));
  today.erase(0, today.find_first_not_of(' '));
  // The range 1 to 255 is set on every control, but of these cases the spin control alone reports
  // it. The twenty nines are digits throughout yet exceed 64 bits, so they count as too large
  // rather than not a number.
  const std::tuple<Control, const char*, std::string> cases[] = {
      {control("@d1"), "13/45/2025",
       "\"13/45/2025\" is not a valid date for Field.|Type a date such as " + today + "."},
      {control("@t3"), "25:99", "\"25:99\" is not a valid time for Field.|Type a time such as 2:30PM."},
      {control("@n-12.2"), "abc", "\"abc\" is not a number: Field takes a number."},
      {control("@n3", ControlKind::kSpin), "300",
       "\"300\" is outside what Field takes: a number from 1 to 255."},
      {control("@n-7"), "99999999999999999999", "\"99999999999999999999\" is too large for Field."},
      {control("@s3"), "x", "\"x\" is not a valid value for Field."},
  };
  for (const auto& [c, typed, want] : cases) EXPECT_EQ(InvalidEntryText(c, typed, "Field"), want) << typed;
}

// Answering No keeps the form open with the record still primed; the Yes after the second Cancel
// withdraws it, hence two messages but one withdrawal.
TEST_F(WindowManagerTest, CancelAsksWhenConfirmIsOnAndWithdrawsThePrimedRecord) {
  env_.options.confirmCancel = true;
  driver_.In("FormW")
      .Type("?Name", "Nut")
      .Press("?Cancel")
      .Answer("&No")
      .Press("?Cancel")
      .Answer("&Yes")
      .ExpectClose(2);
  env_.SetRequest(request::kInsert);
  EXPECT_EQ(ThingForm(file_).Run(), 2);
  EXPECT_TRUE(file_.rows.empty());
  EXPECT_EQ(file_.withdrawn, 1);
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.icon, MessageIcon::kQuestion);
  EXPECT_EQ(driver_.messages()[0].request.buttons, (std::vector<std::string>{"&Yes", "&No"}));
}

TEST_F(WindowManagerTest, ViewModeOffersNoOkAndWritesNothing) {
  file_.rows.push_back({1, "Washer", 5, 0});
  // The caller loads the buffer before the form runs; its id tells the file which row is meant.
  file_.buffer = file_.rows[0];
  driver_.In("FormW")
      .Do([](Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?OK"))); })
      .Type("?Name", "Changed")
      .Press("?Cancel")
      .ExpectClose(2);
  env_.SetRequest(request::kView);
  ThingForm(file_).Run();
  EXPECT_EQ(file_.rows[0].name.str(), "Washer");
}

TEST_F(WindowManagerTest, ChangeRefusedWhenAnotherUserChangedTheRecord) {
  file_.rows.push_back({1, "Washer", 5, 0});
  file_.buffer = file_.rows[0];
  driver_.In("FormW")
      .Do([&](Window&) {
        // Runs after the form took its snapshot at version 0, so the first OK meets version 1 and
        // is refused. The reload drops "Mine" and takes version 1 over, and the second OK saves 8
        // beside the other user's name.
        file_.rows[0].name = "Theirs";  // another user saves first
        file_.rows[0].version = 1;
      })
      .Type("?Name", "Mine")
      .Press("?OK")
      .Answer(1)
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?Name")), "Theirs"); }, "reloaded")
      .Type("?Qty", "8")
      .Press("?OK")
      .ExpectClose(1);
  env_.SetRequest(request::kChange);
  EXPECT_EQ(ThingForm(file_).Run(), 1);
  EXPECT_EQ(driver_.messages()[0].request.title, "Record Changed");
  EXPECT_EQ(file_.rows[0].name.str(), "Theirs");
  EXPECT_EQ(file_.rows[0].qty, 8);
}

TEST_F(WindowManagerTest, DeleteRequestDeletesWithoutShowingTheForm) {
  file_.rows.push_back({1, "Washer", 5, 0});
  file_.buffer = file_.rows[0];
  // No steps are queued, so a form that waited for input would fail the test.
  env_.SetRequest(request::kDelete);
  EXPECT_EQ(ThingForm(file_).Run(), 1);
  EXPECT_TRUE(file_.rows.empty());
  EXPECT_TRUE(driver_.opened().empty());
}

TEST_F(WindowManagerTest, HistoryKeyRecallsTheLastSavedValue) {
  driver_.In("FormW").Type("?Name", "Hinge").Press("?OK");
  env_.SetRequest(request::kInsert);
  ThingForm(file_).Run();
  // A second form object recalls the name, so the saved values outlive the form that saved them.
  driver_.In("FormW")
      .KeyOn("?Name", "CtrlQuote")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?Name")), "Hinge"); })
      .Press("?Cancel");
  env_.SetRequest(request::kInsert);
  ThingForm(file_).Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(WindowManagerTest, DuplicateInsertKeepsTheFormOpen) {
  // The name already exists, so the first OK gets kDuplicate; the form stays open and the record
  // goes in as "Bolt 2".
  file_.rows.push_back({1, "Bolt", 5, 0});
  driver_.In("FormW")
      .Type("?Name", "Bolt")
      .Press("?OK")
      .Answer(1)
      .Type("?Name", "Bolt 2")
      .Press("?OK")
      .ExpectClose(1);
  env_.SetRequest(request::kInsert);
  EXPECT_EQ(ThingForm(file_).Run(), 1);
  EXPECT_EQ(driver_.messages()[0].request.text, "A thing named Bolt exists already.");
  EXPECT_EQ(file_.rows.size(), 2u);
}

TEST_F(WindowManagerTest, ScriptFailsAtOnceWhenAWindowWaitsWithNothingLeft) {
  driver_.In("ListW").SelectRow("?Browse:1", 1);
  ThingList list;
  try {
    list.Run();
    // FAIL returns from the test, so a run that ends without an exception cannot slip through to
    // the later cases.
    FAIL() << "no failure";
  } catch (const ScriptFailure& e) {
    EXPECT_NE(std::string(e.what()).find("cannot select row 1 of ?Browse:1"), std::string::npos) << e.what();
  }
  // The list opens while the next step belongs to FormW. Step numbers run on within one driver:
  // the failed row selection was step 1, so this is step 2.
  driver_.In("FormW").Press("?OK");
  ThingList other;
  try {
    other.Run();
    FAIL() << "no failure";
  } catch (const ScriptFailure& e) {
    EXPECT_NE(std::string(e.what()).find("waits for input, but the next step 2: press ?OK in FormW"),
              std::string::npos)
        << e.what();
  }
  // A new driver is needed because driver_ still holds the unused FormW step. The inner services
  // last until the end of the test and go before those of the fixture.
  ScriptDriver empty;
  ScopedServices use({nullptr, &empty, &empty});
  ThingList third;
  try {
    third.Run();
    FAIL() << "no failure";
  } catch (const ScriptFailure& e) {
    EXPECT_NE(std::string(e.what()).find("waits for input, and the script has no steps left"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace plr::ui
