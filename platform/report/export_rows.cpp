#include "platform/report/export_rows.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plr::report {

std::string SanitizeField(std::string_view field) {
  std::string out(field);
  for (auto& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string JoinRow(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += '\t';
    row += SanitizeField(fields[i]);
  }
  return row;
}

TabWriter::TabWriter(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::path folder = path_.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    throw ExportError("cannot write the export file " + path_.string() + ": " + std::strerror(errno));
  }
  temp_ = pattern;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    std::filesystem::remove(temp_);
    throw ExportError("cannot write the export file " + path_.string() + ": " + std::strerror(errno));
  }
}

TabWriter::~TabWriter() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

void TabWriter::Put(const std::string& line) {
  if (!file_) throw ExportError("the export file " + path_.string() + " is closed");
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) {
    throw ExportError("cannot write the export file " + path_.string() + ": " + std::strerror(errno));
  }
  ++rows_;
}

void TabWriter::WriteRow(const std::vector<std::string>& fields) {
  Put(JoinRow(fields));
}

void TabWriter::WriteLine(std::string_view row) {
  std::string line(row);
  for (auto& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  Put(line);
}

void TabWriter::Commit() {
  if (!file_) throw ExportError("the export file " + path_.string() + " is closed");
  const bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  const int err = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed)
    throw ExportError("cannot write the export file " + path_.string() + ": " + std::strerror(err));
  // mkstemp made the file 0600; an export is the user's document and takes the usual 0644.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(
      temp_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
      ec);
  std::filesystem::rename(temp_, path_, ec);
  if (ec) throw ExportError("cannot write the export file " + path_.string() + ": " + ec.message());
  committed_ = true;
}

}  // namespace plr::report
