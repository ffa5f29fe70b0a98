// Two workstations as two processes racing on one company, on either backend (on the server the
// second one connects over the loopback address). Both processes run the same probe code round by
// round, meeting before each round so that their writes land together; each writes down what every
// round answered it, and the test in the first process then checks that the company holds exactly
// what the answers say.
//
//   TEST_P(Workstations, ...) { ...set up...; const auto rounds = Race({"serials", param(), plan, 50, 6s}); }
//
// The probes ("claims", "serials", "numbers", "edits") are described in workstations.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plrin/tests/batches_fixture.h"

namespace plr::in::testing {

// The users of the two stations (both logged in to company PAL).
inline constexpr const char* kStationUsers[] = {"AAA", "BBB"};

// What a probe is given: the company's ticket set, the ids set up for it (the plan, shared by both
// processes through a file) and the round bounds.
struct Probe {
  std::string name;
  int set = 0;
  std::vector<std::uint32_t> plan;
  int rounds = 0;
  std::chrono::seconds time{0};
};

// The races on a company with the two stations' users logged in.
class WorkstationsBase : public BatchesTest {
 protected:
  void SetUp() override;

  // Runs probe `probe` in this process (the first station) and in a second one; answers both
  // stations' answers, round by round (as many rounds as both ran). Its time is half as long again
  // on the server, whose test program has twice the time.
  std::vector<std::pair<std::string, std::string>> Race(const Probe& probe);
  // The number of a stored purchase order ("" when there is none).
  static std::string OrderNumber(std::uint32_t orderId);
};

// The races over both ticket sets and both backends; param() is the set.
class Workstations : public testlib::OnBackendsWith<WorkstationsBase, int> {
 protected:
  const domain::TicketFileSet& Set() const {
    return *domain::AllTicketSets()[static_cast<std::size_t>(param())];
  }
};

}  // namespace plr::in::testing
