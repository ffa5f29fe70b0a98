#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "suite/plrdata/access.h"

namespace plr::plrdata {
namespace {

// What one thread sees of its buffers and managers.
struct ThreadView {
  const void* inm = nullptr;
  const void* inm1 = nullptr;
  const void* managerBuffer = nullptr;
  const void* aliasManagerBuffer = nullptr;
  std::string itemId;
};

ThreadView Look() {
  return {&INM, &INM1, Access.INMASTER.Buffer(), Access.INMASTERALIAS.Buffer(), INM.ItemID.str()};
}

TEST(AccessTest, BuffersAndManagersBelongToTheirThread) {
  INM.ItemID = "MAIN-ITEM";
  ThreadView main = Look();
  ThreadView other;
  std::thread t([&] {
    other = Look();
    INM.ItemID = "OTHER-ITEM";
  });
  t.join();

  EXPECT_NE(main.inm, other.inm);
  EXPECT_EQ(main.managerBuffer, main.inm);
  EXPECT_EQ(other.managerBuffer, other.inm);
  EXPECT_EQ(other.itemId, "");  // a new thread starts with a clear buffer
  EXPECT_EQ(INM.ItemID, "MAIN-ITEM");
  // The alias is a second buffer of the thread over the same file.
  EXPECT_NE(main.inm1, main.inm);
  EXPECT_EQ(main.aliasManagerBuffer, main.inm1);
  EXPECT_EQ(Access.INMASTERALIAS.Schema().table, Access.INMASTER.Schema().table);
  EXPECT_EQ(Access.INPRICEALIAS.Buffer(), static_cast<void*>(&INP1));
  EXPECT_EQ(Access.INTKDETB.Buffer(), static_cast<void*>(&INTDB));
}

TEST(AccessTest, OneManagerPerFileAndAlias) {
  std::vector<data::FileManager*> all = Access.All();
  ASSERT_EQ(all.size(), AllSchemas().size());
  std::set<std::string> files;
  std::set<void*> buffers;
  const auto* begin = reinterpret_cast<const char*>(&Access);
  const auto* end = begin + sizeof(Access);
  for (data::FileManager* m : all) {
    files.insert(m->Schema().name);
    buffers.insert(m->Buffer());
    // Bound to a record buffer of the thread, never to something inside Access itself.
    const auto* buffer = static_cast<const char*>(m->Buffer());
    EXPECT_FALSE(buffer >= begin && buffer < end) << m->Schema().name;
  }
  EXPECT_EQ(Access.JCCOH.Buffer(), static_cast<void*>(&plrdata::JCCOH));
  EXPECT_EQ(files.size(), all.size());
  EXPECT_EQ(buffers.size(), all.size());
  for (const data::FileSchema* s : AllSchemas()) EXPECT_EQ(files.count(s->name), 1u) << s->name;
}

}  // namespace
}  // namespace plr::plrdata
