#include "plrin/domain/items/picture_store.h"

#include "suite/plrdata/access.h"
#include "suite/siblings/image_data.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

std::optional<std::string> LoadPictureContent(const plrdata::IMAGESRecord& row) {
  std::string bytes;
  if (!siblings::ReadStoredImage(row.RecordID, bytes) || bytes.empty()) return std::nullopt;
  return bytes;
}

bool StorePictureFile(const plrdata::IMAGESRecord& row) {
  // The sibling library stores the file named in the IMAGES buffer's row.
  const plrdata::IMAGESRecord keep = plrdata::IMG;
  plrdata::IMG = row;
  const bool stored = siblings::STOREIMAGEFILE();
  plrdata::IMG = keep;
  return stored;
}

bool DeletePictureContent(const plrdata::IMAGESRecord& row) {
  return siblings::DeleteStoredImage(row.RecordID);
}

}  // namespace plr::in
