// The host finds the library's procedures by name in any case, refuses names it does not export,
// and calls PLRIN_INIT and PLRIN_KILL once each.
#include <gtest/gtest.h>

#include <set>

#include "host/catalog.h"
#include "host/library.h"
#include "platform/core/text.h"
#include "suite/plrdata/globals.h"
#include "testing/run_tool.h"

namespace plr::host {
namespace {

TEST(PlrinLibrary, ResolvesProceduresInAnyCaseAndRefusesUnknownOnes) {
  std::string error;
  plrdata::TEST = 0;
  {
    auto lib = PlrinLibrary::Load(PLR_FAKE_PLRIN, &error);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_EQ(lib->ProcedureNames(), (std::vector<std::string>{"BrowseINMaster", "PrintINRanking"}));

    lib->Init();
    lib->Init();
    EXPECT_EQ(plrdata::TEST, 1) << "PLRIN_INIT once, with no managers of the host";

    for (const char* spelling : {"BrowseINMaster", "BROWSEINMASTER", "browseinmaster", " BrowseINMaster "}) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(lib->Resolve(spelling), "BrowseINMaster");
      EXPECT_EQ(lib->Call(spelling, 4), 1);
      EXPECT_EQ(plrdata::REPORTFILTER, "BrowseINMaster 4");
    }
    EXPECT_EQ(lib->Call("BrowseINMaster", 0), 2);
    EXPECT_EQ(plrdata::GLOBALREQUEST, 0);

    plrdata::REPORTFILTER = "untouched";
    EXPECT_EQ(lib->Resolve("BrowseINMasterX"), "");
    try {
      lib->Call("BrowseINBatch", 0);
      ADD_FAILURE() << "an unknown procedure was called";
    } catch (const UnknownProcedure& e) {
      EXPECT_STREQ(e.what(), "The inventory library has no procedure named \"BrowseINBatch\".");
    }
    EXPECT_EQ(plrdata::REPORTFILTER, "untouched") << "nothing was called";

    lib->Kill();
    lib->Kill();
    EXPECT_EQ(plrdata::TEST, 101) << "PLRIN_KILL once";
  }
  EXPECT_EQ(plrdata::TEST, 101) << "unloading after Kill does not kill again";
}

TEST(PlrinLibrary, AMissingOrForeignFileIsRefusedWithAClearMessage) {
  std::string error;
  EXPECT_EQ(PlrinLibrary::Load("/nonexistent/libplrin.so", &error), nullptr);
  EXPECT_EQ(error, "The inventory library /nonexistent/libplrin.so does not exist.");
  // A shared library without the exports.
  const std::string libc = "/lib/x86_64-linux-gnu/libm.so.6";
  if (std::filesystem::exists(libc)) {
    EXPECT_EQ(PlrinLibrary::Load(libc, &error), nullptr);
    EXPECT_EQ(error, "The inventory library " + libc + " does not export PLRIN_INIT.");
  }
}

TEST(Catalog, NamesEveryEntryOnceInAKnownAreaAndReportsNameTheirFamily) {
  std::set<std::string> titles;
  std::set<std::pair<std::string, MenuAction>> entries;
  const auto areas = ProcedureAreas();
  for (const auto& p : DocumentedProcedures()) {
    EXPECT_TRUE(titles.insert(p.title).second) << p.title;
    EXPECT_TRUE(entries.insert({p.name, p.action}).second) << p.name;
    EXPECT_NE(std::find(areas.begin(), areas.end(), p.area), areas.end()) << p.name;
    EXPECT_EQ(p.action == MenuAction::kSavedSet, std::string(p.family).size() > 0) << p.name;
  }
}

// The menu names every procedure the library exports in words: none is left to a name made from
// its identifier ("Update IN tk det BA").
TEST(Catalog, NamesEveryProcedureTheLibraryExports) {
#ifdef PLR_PLRIN_MODULE
  std::string error;
  auto lib = PlrinLibrary::Load(PLR_PLRIN_MODULE, &error);
  ASSERT_NE(lib, nullptr) << error;
  std::set<std::string> documented;
  for (const auto& p : DocumentedProcedures()) documented.insert(core::Lower(p.name));
  std::vector<std::string> unnamed;
  for (const std::string& name : lib->ProcedureNames()) {
    if (!documented.count(core::Lower(name))) unnamed.push_back(name);
  }
  EXPECT_TRUE(unnamed.empty()) << "left to machine-made names: " << ::testing::PrintToString(unnamed);
  EXPECT_GE(lib->ProcedureNames().size(), 100u);
  // Each catalogued procedure is one the library exports, and "Serialized Items by Job" is there by
  // its name.
  for (const auto& p : DocumentedProcedures()) EXPECT_NE(lib->Resolve(p.name), "") << p.name;
  bool serialByJob = false;
  for (const auto& p : DocumentedProcedures())
    serialByJob |= std::string(p.name) == "PrintINSerialJob" &&
                   std::string(p.title).rfind("Serialized Items by Job", 0) == 0;
  EXPECT_TRUE(serialByJob);
#else
  GTEST_SKIP() << "the library is not built here";
#endif
}

// Without a display the host, and scripts/run before it builds anything, say so in one line and fail,
// where Qt would abort.
TEST(NoDisplay, TheHostAndScriptsRunSayOneClearLine) {
  auto run = [](const std::vector<std::string>& command) {
    std::vector<std::string> args = {
        "sh", "-c",
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$@\" 2>&1 </dev/null; "
        "echo \"rc=$?\"",
        "sh"};
    args.insert(args.end(), command.begin(), command.end());
    return testlib::RunTool(args);
  };
  EXPECT_EQ(run({PLR_HOST_PROGRAM, "--data", "/nonexistent", "--user", "ADM", "--company", "DEMO"}),
            "plrhost: no display: run it on a desktop or under xvfb-run\nrc=1\n");
  EXPECT_EQ(run({PLR_SCRIPTS_RUN}), "plrin: no display: run it on a desktop or under xvfb-run\nrc=1\n");
  // Help needs no display; the script's prints at once, before it would build anything.
  EXPECT_EQ(run({PLR_HOST_PROGRAM, "--help"}).rfind("Usage: plrhost", 0), 0u);
  const std::string scriptHelp = run({PLR_SCRIPTS_RUN, "--help"});
  EXPECT_EQ(scriptHelp.rfind("Usage: scripts/run", 0), 0u) << scriptHelp;
  EXPECT_NE(scriptHelp.find("rc=0\n"), std::string::npos) << scriptHelp;
}

TEST(Catalog, ReadableNamesSplitIdentifiersIntoWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"BrowseErrQue", "Browse err que"},
      {"UpdateINTkDetBA", "Update IN tk det BA"},
      {"FrameTestProcedure", "Frame test procedure"},
      {"UpdateAdjustmentImportItem", "Update adjustment import item"},
      {"Print2Copies", "Print2 copies"},
  };
  for (const auto& [identifier, name] : cases) EXPECT_EQ(ReadableName(identifier), name) << identifier;
}

}  // namespace
}  // namespace plr::host
