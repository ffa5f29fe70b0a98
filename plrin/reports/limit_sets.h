// The report families work with the saved limit sets of the domain layer (plrin/domain/limits) as
// their own, and print over a temporary set through the frame's helper.
#pragma once

#include "plrin/domain/limits/limit_sets.h"
#include "plrin/frame/temporary_limits.h"

namespace plr::in::reports {
using namespace plr::in::limits;  // NOLINT(google-build-using-namespace): the families' own vocabulary
}  // namespace plr::in::reports
