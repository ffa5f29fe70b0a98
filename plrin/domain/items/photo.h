// Item photographs: what kind of picture a file holds, the private temporary file a window shows a
// stored picture from, the stored photograph row of an item and fitting a picture into a panel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plr::in {

enum class ImageType { kNone, kBmp, kGif, kJpeg, kPng };

struct ImageInfo {
  ImageType type = ImageType::kNone;
  int width = 0;  // pixels (0 when the header does not say)
  int height = 0;
  bool IsImage() const { return type != ImageType::kNone; }
};

// The largest side a picture may claim (what GIF and JPEG headers can hold at most).
inline constexpr long kMaxPictureSide = 65535;

// Reads the kind and size of a picture from its first bytes: BMP, GIF, JPEG and PNG are known; any
// other content (a program, a document) is kNone, whatever the file's name says. A header claiming
// a side larger than kMaxPictureSide is taken as damaged or hostile: kNone, not a picture.
ImageInfo ProbeImageBytes(std::string_view bytes);
ImageInfo ProbeImage(const std::filesystem::path& file);
// ".bmp", ".gif", ".jpg", ".png" ("" for kNone).
const char* ImageExtension(ImageType type);

// The filter of the picture file dialog: image types only.
inline constexpr const char* kImageFileFilter = "Image Files|*.bmp;*.gif;*.jpg;*.jpeg;*.png";
// The library's picture shown when a stored photograph cannot be read.
inline constexpr const char* kNoPhoto = "~nophoto.gif";

// A private temporary file holding a picture a window shows: made in a folder only the user can
// read, with a name no other file has; removed when replaced, cleared or destroyed.
class TempPicture {
 public:
  TempPicture() = default;
  ~TempPicture() { Clear(); }
  TempPicture(const TempPicture&) = delete;
  TempPicture& operator=(const TempPicture&) = delete;

  // Writes the picture's bytes to a new private file (the previous one is removed first). Answers
  // false (and holds no file) when the bytes are no picture or the file cannot be written.
  bool Write(std::string_view bytes);
  void Clear();
  const std::filesystem::path& path() const { return path_; }
  bool Empty() const { return path_.empty(); }

 private:
  std::filesystem::path path_;
};

// The photograph of an item (IMAGES row of type "Item" keyed by the whole item id) and its picture.
struct StoredPhoto {
  bool found = false;                  // the item has a photograph row
  std::string fileName;                // IMG:FileName as stored
  std::optional<std::string> content;  // the stored picture; nullopt when none is stored
};
// Reads the photograph row of an item (through a manager of its own: the thread's IMAGES buffer is
// left alone) and its stored picture.
StoredPhoto ReadItemPhoto(std::string_view itemId);

// Picture sizes in dialog units.
struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
// Scales a picture to fit a box keeping its aspect ratio: first to the box's height when it is
// higher, then to the box's width when it is still wider.
PictureSize FitPicture(PictureSize picture, PictureSize box);
// The size in dialog units of a picture of the given pixels (about 1.75 pixels per unit at 96 dpi).
PictureSize PixelsToUnits(int width, int height);

}  // namespace plr::in
