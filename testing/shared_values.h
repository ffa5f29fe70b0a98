// One reset of the shared values: every value of the suite's data library (suite/plrdata/globals.h)
// back to what it is when the process starts, and the calling thread's request values too. Company
// fixtures call it when they start and when they end, so no test sees what another one left.
#pragma once

namespace plr::testlib {

void ResetSharedValues();

}  // namespace plr::testlib
