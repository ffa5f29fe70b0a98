// A report's page list gives back every name in order, by place and by walking, whatever mix of
// page files and packed pages it was handed, and stays a few entries for a long packed run.
#include "platform/core/page_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plr::core {
namespace {

TEST(PageList, EveryNameComesBackInOrderByPlaceAndByWalking) {
  // Page files, packs switching, a gap in a pack's numbers, names that only look packed.
  const std::vector<std::filesystem::path> names = {"/tmp/run/page0001.plp",
                                                    "~1:1",
                                                    "~1:2",
                                                    "~1:3",
                                                    "~2:4",
                                                    "~2:5",
                                                    "~1:4",
                                                    "~1:9",
                                                    "~1:007",
                                                    "~1:10",
                                                    "~1:0",
                                                    "~x:1",
                                                    "~1:",
                                                    "/tmp/run/page0014.plp",
                                                    "~1:11",
                                                    "~1:12"};
  PageList list;
  for (const auto& n : names) list.push_back(n);
  ASSERT_EQ(list.size(), names.size());
  EXPECT_EQ(list.front(), names.front());
  EXPECT_EQ(list.back(), names.back());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list[i], names[i]) << i;
  std::vector<std::filesystem::path> walked;
  for (const auto& p : list) walked.push_back(p);
  EXPECT_EQ(walked, names);
  EXPECT_EQ(list.ToVector(), names);
  EXPECT_EQ(PageList(names), list);
  EXPECT_FALSE(PageList({"~1:1", "~1:2"}) == PageList({"~1:1", "~1:3"}));
  EXPECT_FALSE(PageList({"~1:1", "~1:2"}) == PageList({"~1:1"}));

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
}

TEST(PageList, ALongPackedRunIsFoundByPlaceAndWalkedToItsEnd) {
  PageList list;
  for (std::size_t n = 1; n <= 100000; ++n) list.push_back(PackedPageName(3, n));
  EXPECT_EQ(list.size(), 100000u);
  EXPECT_EQ(list[0], "~3:1");
  EXPECT_EQ(list[54320], "~3:54321");
  EXPECT_EQ(list.back(), "~3:100000");
  std::size_t walked = 0;
  for (auto it = list.begin(); it != list.end(); ++it) ++walked;
  EXPECT_EQ(walked, 100000u);
}

}  // namespace
}  // namespace plr::core
