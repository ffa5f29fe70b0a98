/*
 * Runs the seven INITs and then the seven KILLs, and compares the whole log and some of the
 * per-library states with what was passed in.
 */
#include <gtest/gtest.h>

#include "suite/siblings/siblings.h"

namespace plr::siblings {
namespace {

TEST(SiblingLifecycle, InitsAndKillsAreRecordedInOrderWithTheirArguments) {
  // The log belongs to the process, so calls recorded by earlier tests would otherwise break the
  // exact comparison at the end.
  ClearSiblingCalls();
  // The managers are only passed through, never used: any distinct addresses will do.
  int a = 0, b = 0;
  auto* errors = reinterpret_cast<plrdata::ErrorClass*>(&a);
  auto* ini = reinterpret_cast<plrdata::IniClass*>(&b);

  PLRDATA_INIT(errors, ini);
  PLRMISC_INIT(errors, ini);
  PLRJC_INIT(errors, ini);
  PLRAP_INIT(errors, ini);
  PLRAR_INIT(errors, ini);
  // The last two INITs vary the nulls, which shows that each pointer is recorded separately and
  // that null is accepted.
  PLREQ_INIT(errors, nullptr);
  PLRGL_INIT(nullptr, nullptr);
  EXPECT_TRUE(StateOf("PLRMISC").initialised);
  EXPECT_EQ(StateOf("PLRMISC").errors, errors);
  EXPECT_EQ(StateOf("PLREQ").ini, nullptr);

  PLRDATA_KILL();
  PLRMISC_KILL();
  PLRJC_KILL();
  PLRAP_KILL();
  PLRAR_KILL();
  PLREQ_KILL();
  PLRGL_KILL();

  const std::vector<SiblingCall> expected = {
      {"PLRDATA:INIT", errors, ini},      {"PLRMISC:INIT", errors, ini},
      {"PLRJC:INIT", errors, ini},        {"PLRAP:INIT", errors, ini},
      {"PLRAR:INIT", errors, ini},        {"PLREQ:INIT", errors, nullptr},
      {"PLRGL:INIT", nullptr, nullptr},   {"PLRDATA:KILL", nullptr, nullptr},
      {"PLRMISC:KILL", nullptr, nullptr}, {"PLRJC:KILL", nullptr, nullptr},
      {"PLRAP:KILL", nullptr, nullptr},   {"PLRAR:KILL", nullptr, nullptr},
      {"PLREQ:KILL", nullptr, nullptr},   {"PLRGL:KILL", nullptr, nullptr},
  };
  EXPECT_EQ(SiblingCalls(), expected);
  EXPECT_FALSE(StateOf("PLRMISC").initialised);
  EXPECT_EQ(StateOf("PLRMISC").errors, nullptr);
}

}  // namespace
}  // namespace plr::siblings
