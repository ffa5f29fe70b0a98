// Date and time of a file on disk, as the runtime numbers them.
#pragma once

#include <filesystem>

#include "platform/core/datetime.h"

namespace plr::plrdata {

// Local date and time of the file's last change; 0 (no date, no time) when the file does not exist
// or its time cannot be read.
core::Date GetFileDate(const std::filesystem::path& file);
core::Time GetFileTime(const std::filesystem::path& file);

}  // namespace plr::plrdata
