// The vendor lookup of the suite's payables library (plrap).
#pragma once

namespace plr::siblings {

// The vendors in name order. Called with GLOBALREQUEST 4 it offers Select and opens at the vendor
// whose id is in APV:VendorID; selecting answers GLOBALRESPONSE 1 with the chosen vendor in the
// APVENDOR buffer of the calling thread, closing answers 2 (1 when not selecting).
void BROWSEAPVENDOR();

}  // namespace plr::siblings
