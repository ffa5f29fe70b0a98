/*
 * Checks which globals each thread has for itself and which one the whole process shares, and that
 * the tag queue behaves as a set of ids.
 */
#include <gtest/gtest.h>

#include <thread>

#include "suite/plrdata/globals.h"

namespace plr::plrdata {
namespace {

TEST(GlobalsTest, RequestAndResponseArePerThread) {
  GLOBALREQUEST = kChangeRecord;
  GLOBALRESPONSE = kRequestCompleted;
  REPORTFILTER = "42";
  int otherRequest = -1, otherResponse = -1;
  std::thread t([&] {
    otherRequest = GLOBALREQUEST;
    otherResponse = GLOBALRESPONSE;
    GLOBALREQUEST = kSelectRecord;
    REPORTFILTER = "43";  // process-wide: the caller's thread sees it
  });
  // The join ends the other thread's writes before the checks below read them.
  t.join();
  EXPECT_EQ(otherRequest, kNoRequest);
  EXPECT_EQ(otherResponse, 0);
  EXPECT_EQ(GLOBALREQUEST, kChangeRecord);
  EXPECT_EQ(REPORTFILTER, "43");
  // The globals outlive the test, so they are put back for the tests that run after it.
  GLOBALREQUEST = kNoRequest;
  GLOBALRESPONSE = 0;
  REPORTFILTER = "";
}

TEST(GlobalsTest, TagQueueKeepsEachIdOnceInOrder) {
  IdQueue q;
  EXPECT_TRUE(q.Add(7));
  EXPECT_TRUE(q.Add(65534));
  EXPECT_TRUE(q.Add(3));
  EXPECT_FALSE(q.Add(7));
  // Sorted by value, not by time of adding.
  EXPECT_EQ(q.Ids(), (std::vector<std::int32_t>{3, 7, 65534}));
  EXPECT_TRUE(q.Contains(65534));
  EXPECT_TRUE(q.Remove(7));
  EXPECT_FALSE(q.Remove(7));
  EXPECT_FALSE(q.Contains(7));
  EXPECT_EQ(q.Records(), 2u);
  q.Free();
  EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace plr::plrdata
