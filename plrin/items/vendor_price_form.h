// UpdateINVendor: the form of one vendor price row (INVENDOR) of the item in the INMASTER buffer:
// the vendor with its address, priority, catalog number, purchase unit and conversion factor, usual
// price and minimum order. Request 1 add, 2 change, 3 delete (at once, without the window), 6 view.
//
// The purchase units offered are the item's own unit (factor 1) and its INCNVRT rows; the chosen
// unit's factor is taken with the precision it is stored with. Every write (OK and a delete request)
// first checks the read-only flag and the item maintenance right.
#pragma once

#include <string>

namespace plr::in {

void UpdateINVendor();

// A conversion factor as plain decimal text, as stored ("12.345", "0.125", "12").
std::string FactorText(double factor);

}  // namespace plr::in
