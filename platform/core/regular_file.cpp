#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plr::core {

FileRead ReadRegularFile(const std::filesystem::path& file, std::string& out, std::string& error,
                         std::uintmax_t most, bool whole) {
  // One open and one look at what it opened: O_NONBLOCK makes the open of a pipe with no writer
  // answer at once, and the descriptor is read only when fstat shows a regular file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int why = errno;
    error = "cannot read " + file.string() + ": " +
            (why == ENOENT || why == ENOTDIR ? std::string("not a file") : std::string(std::strerror(why)));
    return why == ENOENT || why == ENOTDIR ? FileRead::kMissing : FileRead::kRefused;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "cannot read " + file.string() + ": not a file";
    return FileRead::kRefused;
  }
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (whole && size > most) {
    ::close(fd);
    error = file.string() + " is too large (" + std::to_string(size) + " bytes; at most " +
            std::to_string(most) + " are read)";
    return FileRead::kRefused;
  }
  out.resize(static_cast<std::size_t>(std::min(size, most)));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != out.size()) {
    error = "cannot read " + file.string() + ": the file changed while it was read";
    return FileRead::kRefused;
  }
  return FileRead::kRead;
}

}  // namespace plr::core
