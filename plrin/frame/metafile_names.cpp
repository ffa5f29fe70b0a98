#include "plrin/frame/metafile_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/report/run_folder.h"

namespace plr::in {

std::string LastMetafileName;

namespace {

std::mutex gMutex;
// Made on first use and removed by the library's unload (a plain pointer, so that the order in which
// the process ends its static objects cannot remove it first).
report::RunFolder* gFolder = nullptr;

report::RunFolder& FolderLocked() {
  if (!gFolder) gFolder = new report::RunFolder(std::filesystem::path(), "plrin-pages-");
  return *gFolder;
}

std::string Digits(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, value);
  return buf;
}

}  // namespace

std::filesystem::path MetafileFolder() {
  std::lock_guard lock(gMutex);
  return FolderLocked().path();
}

void RemoveMetafileFolder() {
  std::lock_guard lock(gMutex);
  delete gFolder;
  gFolder = nullptr;
}

std::string NextMetafileName(int page) {
  std::lock_guard lock(gMutex);
  const std::filesystem::path folder = FolderLocked().path();
  const std::string clock = Digits(core::ClockTime(), 8).substr(4, 4);
  const std::string stem = clock + Digits(page, 4);
  for (int n = 1;; ++n) {
    const std::filesystem::path file =
        folder / (stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".wmf");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      LastMetafileName = file.string();
      return LastMetafileName;
    }
    if (errno != EEXIST) throw report::RunFolderError("cannot create the page file " + file.string());
  }
}

}  // namespace plr::in
