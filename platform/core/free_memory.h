// Handing the heap's free memory back to the system.
#pragma once

#include <cstddef>

namespace plr::core {

// How much free memory a piece of work must have left in the heap before it is handed back (8 MiB).
inline constexpr std::size_t kFreeWorthHandingBack = std::size_t{8} << 20;

// Hands the heap's free memory back to the system (malloc_trim) when at least `worth` bytes more of
// it are held than just after the last time, and answers whether it did. Less is kept: memory handed
// back is taken again page by page, a fault each, by whatever runs next (a short report's own PDF
// takes back the few MiB its pass freed), and on a virtual machine a fault costs as much as
// thousands of instructions. The first call always hands back.
bool HandBackFreeMemory(std::size_t worth = kFreeWorthHandingBack);

}  // namespace plr::core
