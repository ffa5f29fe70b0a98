// STOREIMAGEFILE and EXTRACTIMAGEFILE: picture bytes kept with their IMAGES row (the store itself,
// windowless, is image_store.cpp).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/data/company.h"
#include "platform/env/env.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/image_data.h"
#include "suite/siblings/plrmisc.h"

namespace plr::siblings {

namespace {

constexpr const char* kTitle = "Picture";

// Temporary files made by EXTRACTIMAGEFILE; whatever is left is removed at exit.
class ExtractedFiles {
 public:
  ~ExtractedFiles() { RemoveAll(); }
  void Add(const std::filesystem::path& p) {
    std::lock_guard lock(mutex_);
    files_.push_back(p);
  }
  void RemoveAll() {
    std::lock_guard lock(mutex_);
    for (const auto& p : files_) {
      std::error_code ec;
      std::filesystem::remove(p, ec);
    }
    files_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
};

ExtractedFiles& Extracted() {
  static ExtractedFiles files;
  return files;
}

void Notice(const std::string& text) {
  ui::Message(text, kTitle, ui::MessageIcon::kExclamation);
}

// The picture file's extension, kept when it is a short plain one (".jpg"), so viewers know the type.
std::string SafeExtension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  if (ext.size() < 2 || ext.size() > 6) return {};
  for (std::size_t i = 1; i < ext.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return {};
  }
  return ext;
}

}  // namespace

bool STOREIMAGEFILE() {
  std::string why;
  if (StoreImageFile(plrdata::IMG.RecordID, plrdata::IMG.FileName.str(), why)) return true;
  if (!why.empty()) Notice(why);
  return false;
}

void EXTRACTIMAGEFILE() {
  plrdata::PDFFILENAME.Clear();
  std::string bytes;
  if (!ReadStoredImage(plrdata::IMG.RecordID, bytes) || bytes.empty()) return;

  const std::filesystem::path folder = env::TemporaryRoot();
  const std::string ext = SafeExtension(plrdata::IMG.FileName.str());
  std::string name = (folder / ("plr-picture-XXXXXX" + ext)).string();
  if (core::Utf8Length(name) > decltype(plrdata::PDFFILENAME)::kWidth) return;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps creates the file exclusively, readable and writable by the user only.
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(ext.size()));
  if (fd < 0) return;
  name.assign(buffer.data());
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  for (std::size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(name.c_str());
    return;
  }
  Extracted().Add(name);
  plrdata::PDFFILENAME = name;
}

void RemoveExtractedImages() {
  Extracted().RemoveAll();
}

}  // namespace plr::siblings
