#include "platform/core/free_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace plr::core {
namespace {

// Small blocks written to (so that they are in memory), then freed, every sixteenth kept: the freed
// ones lie between blocks in use, where they stay in the heap's free lists until handed back (freed
// at the heap's top, the allocator would give them back itself).
std::vector<std::unique_ptr<char[]>> kept;
void FreeTouchedBlocks(std::size_t bytes) {
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(bytes / 4096);
  for (std::size_t made = 0; made < bytes; made += 4096) {
    blocks.push_back(std::make_unique<char[]>(4096));
    std::memset(blocks.back().get(), 1, 4096);
    if (blocks.size() % 16 == 0) kept.push_back(std::move(blocks.back()));
  }
}

TEST(FreeMemory, HandsBackOnlyWhatIsWorthIt) {
  HandBackFreeMemory(0);  // where it starts from
  FreeTouchedBlocks(std::size_t{1} << 20);
  EXPECT_FALSE(HandBackFreeMemory()) << "1 MiB freed is kept for the next work";
  FreeTouchedBlocks(std::size_t{64} << 20);
  EXPECT_TRUE(HandBackFreeMemory()) << "64 MiB freed is handed back";
  EXPECT_FALSE(HandBackFreeMemory()) << "nothing freed since";
}

}  // namespace
}  // namespace plr::core
