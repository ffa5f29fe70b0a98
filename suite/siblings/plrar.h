// The customer lookup of the suite's receivables library (plrar).
#pragma once

namespace plr::siblings {

// The customers (ARCUST) in customer id order with their names. Called with GLOBALREQUEST 4 it offers
// Select and opens at the customer in ARC:CustomerID; selecting answers GLOBALRESPONSE 1 with the
// chosen customer in the ARCUST buffer of the calling thread, closing answers 2 (1 when not selecting).
// Built with the job cost lookups (lookups_more.cpp).
void BROWSEARCUST();

}  // namespace plr::siblings
