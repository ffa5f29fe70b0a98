// The item master's exported procedures in the library's table of procedures.
#include "plrin/frame/procedures.h"
#include "plrin/items/items.h"

namespace plr::in {

PLRIN_PROCEDURE(BrowseINMaster);
PLRIN_PROCEDURE(UpdateINMaster);
PLRIN_PROCEDURE(BrowseINMasterAlias);
PLRIN_PROCEDURE(SearchINMaster);

}  // namespace plr::in
