#include "plrin/domain/items/photo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/data/file_manager.h"
#include "plrin/domain/items/picture_store.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {
namespace {

unsigned U8(std::string_view b, std::size_t i) {
  return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
}
unsigned Be16(std::string_view b, std::size_t i) {
  return (U8(b, i) << 8) | U8(b, i + 1);
}
unsigned Le16(std::string_view b, std::size_t i) {
  return U8(b, i) | (U8(b, i + 1) << 8);
}
unsigned long Be32(std::string_view b, std::size_t i) {
  return (static_cast<unsigned long>(Be16(b, i)) << 16) | Be16(b, i + 2);
}
long Le32(std::string_view b, std::size_t i) {
  const unsigned long v = Le16(b, i) | (static_cast<unsigned long>(Le16(b, i + 2)) << 16);
  return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

// The folder of this process's temporary pictures: private to the user (0700), made on first use
// and removed with whatever is left in it when the process ends (or the library is unloaded). A
// process forked from ours makes a folder of its own and leaves ours alone.
class PrivatePictureFolder {
 public:
  ~PrivatePictureFolder() {
    std::error_code ec;
    if (!path_.empty() && owner_ == ::getpid()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() {
    if (owner_ != ::getpid()) {
      owner_ = ::getpid();
      path_.clear();
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
      std::string templ = (base / "plrin-pictures-XXXXXX").string();
      if (!ec && ::mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    return path_;
  }

 private:
  pid_t owner_ = 0;
  std::filesystem::path path_;
};

std::filesystem::path PrivateFolder() {
  static PrivatePictureFolder folder;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return folder.Path();
}

}  // namespace

ImageInfo ProbeImageBytes(std::string_view b) {
  ImageInfo info;
  // The sides as the header states them, in a type wide enough for any of them; checked below.
  long long width = 0;
  long long height = 0;
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    info.type = ImageType::kPng;
    width = static_cast<long long>(Be32(b, 16));
    height = static_cast<long long>(Be32(b, 20));
  } else if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
    info.type = ImageType::kGif;
    width = Le16(b, 6);
    height = Le16(b, 8);
  } else if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    info.type = ImageType::kBmp;
    // Signed in the header (a negative height is a top-down picture); std::llabs of any 32-bit value fits.
    width = std::llabs(static_cast<long long>(Le32(b, 18)));
    height = std::llabs(static_cast<long long>(Le32(b, 22)));
  } else if (b.size() >= 4 && U8(b, 0) == 0xFF && U8(b, 1) == 0xD8 && U8(b, 2) == 0xFF) {
    info.type = ImageType::kJpeg;
    // Walk the segments to the first start-of-frame marker, which holds the size.
    std::size_t i = 2;
    while (i + 9 < b.size()) {
      if (U8(b, i) != 0xFF) break;
      const unsigned marker = U8(b, i + 1);
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      const unsigned length = Be16(b, i + 2);
      const bool frame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        height = Be16(b, i + 5);
        width = Be16(b, i + 7);
        break;
      }
      if (length < 2) break;
      i += 2 + length;
    }
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide) return {};
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return info;
}

ImageInfo ProbeImage(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // Enough for the headers of every kind, and for the JPEG segments before the frame in most files.
  std::string head(65536, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return ProbeImageBytes(head);
}

const char* ImageExtension(ImageType type) {
  switch (type) {
    case ImageType::kBmp:
      return ".bmp";
    case ImageType::kGif:
      return ".gif";
    case ImageType::kJpeg:
      return ".jpg";
    case ImageType::kPng:
      return ".png";
    case ImageType::kNone:
      break;
  }
  return "";
}

bool TempPicture::Write(std::string_view bytes) {
  Clear();
  const ImageInfo info = ProbeImageBytes(bytes);
  if (!info.IsImage()) return false;
  const std::filesystem::path folder = PrivateFolder();
  if (folder.empty()) return false;
  std::string templ = (folder / "photo-XXXXXX").string() + ImageExtension(info.type);
  const int suffix = static_cast<int>(std::string_view(ImageExtension(info.type)).size());
  const int fd = ::mkstemps(templ.data(), suffix);
  if (fd < 0) return false;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(templ.c_str());
    return false;
  }
  path_ = templ;
  return true;
}

void TempPicture::Clear() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  path_.clear();
}

StoredPhoto ReadItemPhoto(std::string_view itemId) {
  StoredPhoto out;
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  row.Type = "Item";
  row.StringID = itemId;
  if (images.TryFetch("KeyTypeStringID") != data::Status::kOk) return out;
  out.found = true;
  out.fileName = row.FileName.str();
  out.content = LoadPictureContent(row);
  return out;
}

PictureSize FitPicture(PictureSize picture, PictureSize box) {
  double w = picture.width;
  double h = picture.height;
  if (w <= 0 || h <= 0) return box;
  if (h > box.height) {
    w = w * box.height / h;
    h = box.height;
  }
  if (w > box.width) {
    h = h * box.width / w;
    w = box.width;
  }
  return {static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

PictureSize PixelsToUnits(int width, int height) {
  // Dialog units of a 9-point font at 96 dpi: about 1.75 pixels across and 1.875 down.
  return {static_cast<int>(std::lround(width / 1.75)), static_cast<int>(std::lround(height / 1.875))};
}

}  // namespace plr::in
