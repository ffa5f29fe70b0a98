/*
 * Passes the reading, storing and deleting of picture bytes to the sibling library, with the row's
 * RecordID naming the picture in each call.
 */
#include "plrin/domain/items/picture_store.h"

#include <utility>

#include "suite/siblings/image_data.h"

namespace plr::in {

std::optional<std::string> LoadPictureContent(const plrdata::IMAGESRecord& row) {
  std::string bytes;
  // A picture of no bytes counts as none stored.
  if (!siblings::ReadStoredImage(row.RecordID, bytes) || bytes.empty()) return std::nullopt;
  return bytes;
}

bool StorePictureFile(const plrdata::IMAGESRecord& row, std::string* why) {
  std::string reason;
  const bool stored = siblings::StoreImageFile(row.RecordID, row.FileName.str(), reason);
  if (why != nullptr) *why = std::move(reason);
  return stored;
}

bool DeletePictureContent(const plrdata::IMAGESRecord& row) {
  return siblings::DeleteStoredImage(row.RecordID);
}

}  // namespace plr::in
