// Start-up and shut-down of the library: PLRIN_INIT / PLRIN_KILL, the managers in use, the sibling
// libraries' order, the trace switches, the auto-entry data file and the procedure table.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/kits/spell_check.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/exports.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "suite/plrdata/access.h"

#if defined(PLRIN_HAVE_SIBLINGS) && __has_include("suite/siblings/siblings.h")
#include "suite/siblings/siblings.h"
#define FRAME_TEST_SIBLINGS 1
#endif

namespace plr::in {

// A procedure of the tests, reached through the procedure table.
int gTestProcedureRuns = 0;
// Counts its runs so that the table test can tell that a table entry and a call by name both reach
// this very function: 1 after the first, 2 after the second.
void FrameTestProcedure() {
  ++gTestProcedureRuns;
}
PLRIN_PROCEDURE(FrameTestProcedure);

namespace {

// The host's managers as a host program makes them: for the whole run of the test program.
plrdata::ErrorClass gHostErrors;
// Static storage matters here: the process library keeps the addresses of both managers from
// PLRIN_INIT on, and a later test still compares against them.
plrdata::IniClass gHostIni;
std::filesystem::path gHostFolder;

// Like a host, the test program initialises the library once before anything else runs, with its
// own error manager and settings file (a temporary folder).
class HostStart : public ::testing::Environment {
 public:
  // The folder comes first because the settings path lies in it, and both managers are initialised
  // before the library is handed their addresses.
  void SetUp() override {
    gHostFolder = test::NewTempDir("host");
    gHostErrors.Init();
    gHostIni.Init(gHostFolder / "host.INI");
#ifdef FRAME_TEST_SIBLINGS
    // Starts the siblings' record empty, so that afterwards it holds just the calls PLRIN_INIT
    // makes; a later test compares the whole record.
    siblings::ClearSiblingCalls();
#endif
    PLRIN_INIT(&gHostErrors, &gHostIni);
  }
  void TearDown() override {
    std::filesystem::remove_all(gHostFolder);
  }
};
// GoogleTest takes ownership of the environment and deletes it. The variable exists to make the
// registration run during static initialisation, before the tests start.
[[maybe_unused]] const auto* const gHostStart = ::testing::AddGlobalTestEnvironment(new HostStart);

// Records the sibling calls of a library made by a test.
struct SiblingLog {
  // The pointers are kept exactly as passed, so a null from the host stays visible as null.
  // Shut-down calls carry no managers and leave both null.
  struct Call {
    std::string what;
    plrdata::ErrorClass* errors = nullptr;
    plrdata::IniClass* ini = nullptr;
  };
  std::vector<Call> calls;
  // The callbacks hold this log's address, so the log must stay in place and outlive the library
  // using them. The fixture ensures that: the log is a member, the library a local of the test
  // body. The name is captured by copy because it ends with each loop pass.
  std::vector<SiblingLibrary> Siblings() {
    std::vector<SiblingLibrary> out;
    for (const char* name : {"plrdata", "plrmisc", "plrjc", "plrap", "plrar", "plreq", "plrgl"}) {
      std::string n = name;
      out.push_back({n,
                     [this, n](plrdata::ErrorClass* e, plrdata::IniClass* i) {
                       calls.push_back({n + ":INIT", e, i});
                     },
                     [this, n] {
                       calls.push_back({n + ":KILL", nullptr, nullptr});
                     }});
    }
    return out;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }
};

const std::vector<std::string> kInitOrder = {"plrdata:INIT", "plrmisc:INIT", "plrjc:INIT", "plrap:INIT",
                                             "plrar:INIT",   "plreq:INIT",   "plrgl:INIT"};
// Shut-down follows the same order as start-up, not the reverse.
const std::vector<std::string> kKillOrder = {"plrdata:KILL", "plrmisc:KILL", "plrjc:KILL", "plrap:KILL",
                                             "plrar:KILL",   "plreq:KILL",   "plrgl:KILL"};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = test::NewTempDir("library"); }
  // Runs after the test body has ended, when its local library and error managers are already
  // destroyed. Init had pointed the shared file managers at those, so without the reset they could
  // carry dangling pointers into the next test.
  void TearDown() override {
    // The calling thread's file managers go back to the process library's error manager.
    for (data::FileManager* f : plrdata::Access.All()) f->SetErrors(&LibraryErrors());
    std::filesystem::remove_all(folder_);
  }
  // Every setup made in one test reports to the same log and uses the same folder, so several
  // libraries in a test share both.
  LibrarySetup MakeSetup(std::vector<std::string> args = {}) {
    LibrarySetup s;
    s.folder = folder_;
    s.arguments = std::move(args);
    s.siblings = log_.Siblings();
    return s;
  }
  std::filesystem::path folder_;
  SiblingLog log_;
};

// Loading alone must not touch the siblings or count as initialised; those steps wait for Init.
TEST_F(LibraryTest, LoadMakesTheOwnManagersAndObjects) {
  Library lib(MakeSetup());
  EXPECT_EQ(&lib.Errors(), &lib.OwnErrors());
  EXPECT_EQ(&lib.Ini(), &lib.OwnIni());
  EXPECT_EQ(lib.OwnIni().Path(), folder_ / "plrin.INI");
  EXPECT_EQ(lib.AutoEntry().DataFile(), folder_ / "EasyAutoEntry.tps");
  // Loading creates no file: the auto-entry file is made when a value is first remembered.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_TRUE(lib.AutoEntry().Remember("S", "?C", "typed"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "EasyAutoEntry.tps"));
  EXPECT_EQ(lib.FuzzyMatcher().GetOption(kits::FuzzyClass::kIgnoreCase), 1);
  EXPECT_EQ(lib.FuzzyMatcher().GetOption(kits::FuzzyClass::kWordOnly), 0);
  EXPECT_FALSE(lib.InitDone());
  EXPECT_FALSE(lib.KillDone());
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(LibraryTest, InitWithoutHostObjectsKeepsTheOwnAndPassesNulls) {
  Library lib(MakeSetup());
  lib.Init(nullptr, nullptr);
  EXPECT_EQ(&lib.Errors(), &lib.OwnErrors());
  EXPECT_EQ(&lib.Ini(), &lib.OwnIni());
  // Init hands the library's error manager to the file managers even when the host supplied none.
  for (data::FileManager* f : plrdata::Access.All()) EXPECT_EQ(f->Errors(), &lib.OwnErrors()) << f->Label();
  EXPECT_EQ(log_.Names(), kInitOrder);
  for (const auto& c : log_.calls) {
    EXPECT_EQ(c.errors, nullptr);
    EXPECT_EQ(c.ini, nullptr);
  }
}

TEST_F(LibraryTest, InitWithOnlyASettingsManager) {
  plrdata::IniClass hostIni;
  hostIni.Init(folder_ / "host.INI");
  Library lib(MakeSetup());
  lib.Init(nullptr, &hostIni);
  EXPECT_EQ(&lib.Ini(), &hostIni);
  EXPECT_EQ(&lib.Errors(), &lib.OwnErrors());
  // A hard stop, because the loop below would pass without checking anything if the log were
  // empty.
  ASSERT_EQ(log_.calls.size(), 7u);
  // The siblings get the host's arguments as given, not the library's own objects.
  for (const auto& c : log_.calls) {
    EXPECT_EQ(c.errors, nullptr);
    EXPECT_EQ(c.ini, &hostIni);
  }
}

// The managers need no Init here, since only their addresses are compared. The second call must
// neither replace them nor run the siblings again.
TEST_F(LibraryTest, SecondInitChangesNothing) {
  plrdata::ErrorClass first, second;
  plrdata::IniClass firstIni, secondIni;
  Library lib(MakeSetup());
  lib.Init(&first, &firstIni);
  lib.Init(&second, &secondIni);
  EXPECT_EQ(&lib.Errors(), &first);
  EXPECT_EQ(&lib.Ini(), &firstIni);
  for (data::FileManager* f : plrdata::Access.All()) EXPECT_EQ(f->Errors(), &first) << f->Label();
  EXPECT_EQ(log_.Names(), kInitOrder);
}

// Kill works without a preceding Init and runs the siblings once, however often it is called. An
// Init after it neither adopts the host's manager nor adds a sibling call.
TEST_F(LibraryTest, KillWithoutInitShutsTheSiblingsDownAndBlocksALaterInit) {
  plrdata::ErrorClass host;
  Library lib(MakeSetup());
  lib.Kill();
  lib.Kill();
  EXPECT_EQ(log_.Names(), kKillOrder);
  lib.Init(&host, nullptr);
  EXPECT_EQ(&lib.Errors(), &lib.OwnErrors());
  EXPECT_EQ(log_.Names(), kKillOrder);
  EXPECT_TRUE(lib.KillDone());
}

TEST_F(LibraryTest, InitThenKillRunsTheSiblingsInTheSameOrder) {
  Library lib(MakeSetup());
  lib.Init(nullptr, nullptr);
  lib.Kill();
  std::vector<std::string> both = kInitOrder;
  both.insert(both.end(), kKillOrder.begin(), kKillOrder.end());
  EXPECT_EQ(log_.Names(), both);
}

TEST_F(LibraryTest, TraceSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::size_t linesAtLoad, linesAtUnload;
  };
  // The expected counts show the rules: /netnolog wins over /netall, case does not matter, and a
  // switch must match whole, so "/netall=" starts no trace.
  const Case cases[] = {
      {{}, 0, 0},          {{"/netnolog", "/netall"}, 0, 0}, {{"/neterrors"}, 4, 3}, {{"/nettalklog"}, 4, 3},
      {{"/NETALL"}, 4, 3}, {{"/netall=", "/other"}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto log = folder_ / Library::kTraceFileName;
    // Without this, the 7 lines left by one traced case would be counted in the next.
    std::filesystem::remove(log);
    // A missing file cannot be opened, so the first read fails and the count is 0, which is what
    // the untraced cases expect.
    auto countLines = [&] {
      std::ifstream in(log);
      std::size_t n = 0;
      for (std::string line; std::getline(in, line);) ++n;
      return n;
    };
    std::size_t atLoad = 0;
    {
      // The inner block ends the library's life before the second count, so the unload lines are
      // included: 4 at load, then 4 + 3 = 7.
      Library lib(MakeSetup(c.args));
      atLoad = countLines();
    }
    EXPECT_EQ(atLoad, c.linesAtLoad) << testing::PrintToString(c.args);
    EXPECT_EQ(countLines(), c.linesAtLoad + c.linesAtUnload) << testing::PrintToString(c.args);
  }
  // The last case in the table writes no trace and its old log was removed, so the first line read
  // here comes from this library. The prefix compared is 19 characters long, including the closing
  // space.
  Library lib(MakeSetup({"/neterrors"}));
  std::ifstream in(folder_ / Library::kTraceFileName);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 19), "[Nettalk Template] ");
}

TEST(AutoEntryDataFileTest, OneSeparatorBeforeTheFileName) {
  EXPECT_EQ(AutoEntryDataFile("/data/company").string(), "/data/company/EasyAutoEntry.tps");
  EXPECT_EQ(AutoEntryDataFile("/data/company/").string(), "/data/company/EasyAutoEntry.tps");
  EXPECT_EQ(AutoEntryDataFile("/").string(), "/EasyAutoEntry.tps");
}

// The process's library keeps its files in the user's folder, never in the current folder, and
// loading it wrote nothing there.
TEST(ProcessLibraryTest, KeepsItsFilesInTheUsersFolderNotTheCurrentOne) {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  EXPECT_NE(ThisLibrary().Folder(), current);
  EXPECT_EQ(ThisLibrary().Folder(), UserSettingsFolder());
  EXPECT_NE(UserSettingsFolder(), std::filesystem::path());
  EXPECT_FALSE(std::filesystem::exists(current / "EasyAutoEntry.tps"));
}

TEST(ProcessLibraryTest, LoadedWithItsGlobals) {
  EXPECT_EQ(SpellLanguage, "en_US");
  // The spelling kit's program folder is the library's, its settings file "sol.ini" in it.
  EXPECT_EQ(kits::SpellProgramFolder(), ThisLibrary().Folder());
  EXPECT_EQ(kits::SpellSettingsFile(), ThisLibrary().Folder() / "sol.ini");
  for (core::Colour* c : DisplayQ.Buffer.Colours()) EXPECT_EQ(*c, core::kNoColour);
  EXPECT_TRUE(AssemblyQ.Rows.empty());
  EXPECT_TRUE(TagPtrQueue.Empty());
  // The cast gives null for any other kind of environment, so this shows that the library's own
  // one is in force.
  EXPECT_NE(dynamic_cast<LibraryEnvironment*>(&ui::CurrentEnvironment()), nullptr);
}

// Everything is checked in one test because the process library cannot be started again after
// Kill. From here on it stays shut down for the rest of the run.
TEST(ProcessLibraryTest, ExportsAdoptTheHostOnceAndKillOnce) {
  // HostStart called PLRIN_INIT with the host's managers.
  EXPECT_TRUE(ThisLibrary().InitDone());
  EXPECT_EQ(&LibraryErrors(), &gHostErrors);
  EXPECT_EQ(&LibraryIni(), &gHostIni);
  plrdata::ErrorClass other;
  PLRIN_INIT(&other, nullptr);
  EXPECT_EQ(&LibraryErrors(), &gHostErrors);
#ifdef FRAME_TEST_SIBLINGS
  // The record still dates from HostStart, so exactly seven calls also proves that the second
  // PLRIN_INIT above reached no sibling.
  std::vector<std::string> names;
  for (const auto& c : siblings::SiblingCalls()) {
    names.push_back(c.name);
    EXPECT_EQ(c.errors, &gHostErrors);
    EXPECT_EQ(c.ini, &gHostIni);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PLRDATA:INIT", "PLRMISC:INIT", "PLRJC:INIT", "PLRAP:INIT",
                                             "PLRAR:INIT", "PLREQ:INIT", "PLRGL:INIT"}));
  // Leaves room for the shut-down calls alone; the two PLRIN_KILL calls must then add seven
  // entries, not fourteen.
  siblings::ClearSiblingCalls();
#endif
  PLRIN_KILL();
  PLRIN_KILL();
  EXPECT_TRUE(ThisLibrary().KillDone());
#ifdef FRAME_TEST_SIBLINGS
  names.clear();
  for (const auto& c : siblings::SiblingCalls()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"PLRDATA:KILL", "PLRMISC:KILL", "PLRJC:KILL", "PLRAP:KILL",
                                             "PLRAR:KILL", "PLREQ:KILL", "PLRGL:KILL"}));
#endif
}

TEST(ProcedureTableTest, ExportedByNameAndCalledByName) {
  int count = 0;
  const PlrinProcedure* table = PLRIN_PROCEDURES(&count);
  ASSERT_GT(count, 0);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (std::string(table[i].name) == "FrameTestProcedure") {
      found = true;
      table[i].entry();
    }
    // Strictly less, ignoring case: the table is sorted and no two names differ by case alone.
    if (i > 0) {
      EXPECT_LT(core::CompareTextNoCase(table[i - 1].name, table[i].name), 0);
    }
  }
  EXPECT_TRUE(found);
  // The exact counts need the procedure not to have run earlier in this process. The call by name
  // then finds it in lower case and brings the count to 2.
  EXPECT_EQ(gTestProcedureRuns, 1);
  EXPECT_TRUE(CallProcedure("frametestprocedure"));
  EXPECT_EQ(gTestProcedureRuns, 2);
  EXPECT_EQ(FindProcedure("NoSuchReport"), nullptr);
  EXPECT_FALSE(CallProcedure("NoSuchReport"));
}

}  // namespace
}  // namespace plr::in
