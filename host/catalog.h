// The inventory library's exported procedures as the suite documents them, by area, for the host's
// menu: the sixty procedures a complete library exports.
#pragma once

#include <string>
#include <vector>

namespace plr::host {

struct DocumentedProcedure {
  const char* name;  // mixed case, as the library exports it ("BrowseINMaster")
  const char* area;  // menu group ("Item Master")
};

// The sixty documented procedures in menu order.
const std::vector<DocumentedProcedure>& DocumentedProcedures();
// The menu groups in order.
std::vector<std::string> ProcedureAreas();

}  // namespace plr::host
