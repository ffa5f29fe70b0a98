// Where stored pictures keep their bytes, and the windowless store over them (library
// plr_siblings_data, which the inventory library's domain layer links without any window).
//
// The IMAGES row of a picture names its owner and the file it came from; its fields are texts and
// numbers and cannot hold the picture's bytes. The bytes live in the file IMAGEDATA of the same
// company database: one row per part of a picture, keyed by the IMAGES row id and the part number,
// each part holding up to kImagePartBytes bytes as base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/schema.h"

namespace plr::siblings {

inline constexpr std::size_t kImagePartBytes = 12000;
inline constexpr std::size_t kImagePartChars = kImagePartBytes / 3 * 4;

// IMAGEDATA (IMGD): one part of a stored picture.
struct IMAGEDATARecord {
  std::uint32_t ImageID = 0;  // IMG:RecordID of the picture
  std::uint32_t Part = 0;     // 1, 2, ... in order
  core::Text<kImagePartChars> Data;
};

// Registered with the storage when first asked for.
const data::FileSchema& IMAGEDATASchema();

// The calling thread's buffer and file manager of IMAGEDATA.
struct ImageDataFiles {
  IMAGEDATARecord IMGD;
  data::FileManager IMAGEDATA{IMAGEDATASchema(), IMGD, "Images"};
};
ImageDataFiles& ThreadImageData();

// The stored bytes of a picture (empty when none are stored); false when they cannot be read.
bool ReadStoredImage(std::uint32_t imageRecordId, std::string& bytes);
// Stores the bytes of the file `fileName` as the picture of the IMAGES row `imageRecordId` (it must
// have its record id), replacing what that row held. False when the file cannot be read or stored,
// with `why` the text for the user (empty when no file is named); what was stored before is kept then.
bool StoreImageFile(std::uint32_t imageRecordId, const std::string& fileName, std::string& why);
// Removes the stored bytes of an IMAGES row (for callers deleting the row).
bool DeleteStoredImage(std::uint32_t imageRecordId);
// Deletes the pictures of an owner (the IMAGES rows of `type` and `stringId`) with their stored
// bytes, in one transaction (nested in the caller's when one is open, so an owner's delete and its
// pictures' go together). False when any of it cannot be deleted; the thread's error state says why
// and nothing of this call is kept.
bool DeleteOwnerPictures(std::string_view type, std::string_view stringId);

}  // namespace plr::siblings
