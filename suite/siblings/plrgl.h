// The ledger account and fiscal period lookups of the suite's general ledger library (plrgl).
#pragma once

namespace plr::siblings {

// The ledger accounts in account order. Called with GLOBALREQUEST 4 (select) it offers Select and
// opens at the account in GLM:Account; selecting answers GLOBALRESPONSE 1 with the chosen account in
// the GLMASTER buffer of the calling thread, closing answers 2. Opened with any other request,
// closing answers 1.
void BROWSEGLMASTER();

// The fiscal periods (GLFISCAL) with their descriptions, latest period first. Called with
// GLOBALREQUEST 4 it offers Select and opens at the period in GLF:FiscalPeriod; selecting answers
// GLOBALRESPONSE 1 with the chosen period in the GLFISCAL buffer of the calling thread, closing
// answers 2 (1 when not selecting). Built with the job cost lookups (lookups_more.cpp).
void BROWSEGLFISCAL();

}  // namespace plr::siblings
