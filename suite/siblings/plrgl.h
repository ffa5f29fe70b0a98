// The ledger account lookup of the suite's general ledger library (plrgl).
#pragma once

namespace plr::siblings {

// The ledger accounts in account order. Called with GLOBALREQUEST 4 (select) it offers Select and
// opens at the account in GLM:Account; selecting answers GLOBALRESPONSE 1 with the chosen account in
// the GLMASTER buffer of the calling thread, closing answers 2. Opened with any other request,
// closing answers 1.
void BROWSEGLMASTER();

}  // namespace plr::siblings
