// The bytes of stored pictures: kept with their IMAGES row by the sibling library (its windowless
// store, image_data.h). The item procedures never go through PDFFILENAME:
// they read the bytes and show them from a private temporary file of their own (photo.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "suite/plrdata/files/suite.h"

namespace plr::in {

// The stored picture of an IMAGES row; nullopt when nothing is stored or it cannot be read.
std::optional<std::string> LoadPictureContent(const plrdata::IMAGESRecord& row);
// Stores the picture file named in IMG:FileName of an IMAGES row that has been inserted or written
// (inside the caller's transaction); false when it cannot be stored, with `why` (when given) the
// text to show the user (title "Picture"; empty when no file is named).
bool StorePictureFile(const plrdata::IMAGESRecord& row, std::string* why = nullptr);
// Removes the stored picture of an IMAGES row that is being deleted; false on failure.
bool DeletePictureContent(const plrdata::IMAGESRecord& row);

}  // namespace plr::in
