// Where stored pictures keep their bytes.
//
// The IMAGES row of a picture names its owner and the file it came from; its fields are texts and
// numbers and cannot hold the picture's bytes. The bytes live in the file IMAGEDATA of the same
// company database: one row per part of a picture, keyed by the IMAGES row id and the part number,
// each part holding up to kImagePartBytes bytes as base64 text.
#pragma once

#include <cstdint>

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

}  // namespace plr::siblings
