// Rows of the inventory files that many tests set up the same way: a location and an area
// (bin) of a location, each inserted through a manager of its own. A failed insert fails the
// calling test.
#pragma once

#include <string>

namespace plr::testlib {

void AddLocation(const std::string& id, const std::string& description = "");
void AddArea(const std::string& location, const std::string& bin, const std::string& description = "");

}  // namespace plr::testlib
