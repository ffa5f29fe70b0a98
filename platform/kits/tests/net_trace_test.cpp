/*
 * Checks which command-line switches turn tracing on and what a NetTrace then writes to its file.
 * The first test runs a table of argument lists through ParseNetTraceSwitches and compares
 * TraceOn(), then tries the overload that takes a count and an array. The second writes log files
 * in a private temporary folder and reads them back.
 */
#include "platform/kits/net_trace.h"

#include <gtest/gtest.h>

#include "platform/kits/tests/temp_dir.h"

namespace plr::kits {
namespace {

using testing::TempDir;

TEST(NetTrace, SwitchTable) {
  struct Case {
    std::vector<std::string> args;
    bool traceOn;
  };
  const Case cases[] = {
      {{}, false},
      {{"/netall"}, true},
      {{"/nettalklog"}, true},
      {{"/nettalklogerrors"}, true},
      {{"/neterrors"}, true},
      {{"/NETALL"}, true},  // names ignore case
      {{"/netall=1"}, true},
      {{"/netall="}, false},  // a blank value is no switch
      {{"/netall=  "}, false},
      {{"/netnolog", "/netall"}, false},  // /netnolog wins whatever else is given
      {{"/neterrors", "/NetNoLog"}, false},
      {{"/netnolog"}, false},
      {{"/netallx", "/nettalk", "netall", "/net"}, false},
      {{"company.db", "/neterrors"}, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // Names the arguments in a failure message; the loop would otherwise report every failing case
    // at the same line.
    SCOPED_TRACE(shown);
    EXPECT_EQ(ParseNetTraceSwitches(c.args).TraceOn(), c.traceOn);
  }

  const char* argv[] = {"/netall", "/nettalklogerrors"};  // argv[0] is the program, never a switch
  const auto s = ParseNetTraceSwitches(2, argv);
  EXPECT_FALSE(s.netall);
  EXPECT_TRUE(s.nettalklogerrors);
  EXPECT_FALSE(s.nettalklog);
}

TEST(NetTrace, WritesFourLinesAtStartAndThreeAtEndOnlyWhenSwitchedOn) {
  TempDir dir;
  const auto log = dir / "trace.log";
  NetTrace trace(log, ParseNetTraceSwitches({"/neterrors"}));
  trace.TraceStart();
  trace.TraceEnd();
  // The whole file is compared, so it has to be read before the next Trace call adds a line.
  EXPECT_EQ(testing::ReadFile(log),
            "[Nettalk Template] NetTalk Template version 12.63\n"
            "[Nettalk Template] Runtime version 10000\n"
            "[Nettalk Template] NetTalk Object version 12.63\n"
            "[Nettalk Template] Class library templates: plr application classes\n"
            "[Nettalk Template] NetTalk Template version 12.63\n"
            "[Nettalk Template] Runtime version 10000\n"
            "[Nettalk Template] Closing Down NetTalk (Object) version 12.63\n");
  // A line break inside a message becomes a space, so one message stays one line. The search text
  // starts with a line break, which shows that the message carries no prefix.
  EXPECT_TRUE(trace.Trace("two\nlines"));
  EXPECT_NE(testing::ReadFile(log).find("\ntwo lines\n"), std::string::npos);

  const auto quietLog = dir / "quiet.log";
  NetTrace quiet(quietLog, ParseNetTraceSwitches({"/netnolog", "/netall"}));
  quiet.TraceStart();
  quiet.TraceEnd();
  EXPECT_FALSE(quiet.Trace("x"));
  EXPECT_FALSE(std::filesystem::exists(quietLog));
}

}  // namespace
}  // namespace plr::kits
