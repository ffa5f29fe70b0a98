// Every file definition of the suite's data library.
#pragma once

#include <string_view>
#include <vector>

#include "platform/data/schema.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"

namespace plr::plrdata {

// Every file and alias (aliases share the table of the file they alias: same fields and keys).
const std::vector<const data::FileSchema*>& AllSchemas();

// The definition of a file or alias by its name ("INMASTER", "INMASTERALIAS"), case ignored;
// nullptr when the data library has no such file.
const data::FileSchema* FindSchema(std::string_view name);

// Registers every file with the storage (data::RegisterFile), so a company opened afterwards has
// all their tables. Safe to call more than once.
void RegisterAllFiles();

}  // namespace plr::plrdata
