/*
 * Keeps report rows and writes them out as a tab-separated text file. TabWriter sends each line to
 * a hidden temporary file beside the target, and Commit flushes, syncs and renames it; without a
 * successful Commit the destructor removes it. RowFile collects rows in a memory buffer, deflates
 * the buffer to its own temporary file whenever it grows past a block, and Rows reads the blocks
 * back and then adds what is still buffered. TabWriter throws on failure at once, whereas RowFile
 * remembers the first failure while keeping rows and throws only from Rows.
 */
#include "platform/report/export_rows.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plr::report {

std::string SanitizeField(std::string_view field) {
  std::string out(field);
  for (auto& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// The separators go in after each field is cleaned, so the fields "a<TAB>b" and "c" give "a
// b<TAB>c", two columns and not three. An empty list gives an empty row.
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
  // A bare file name has no parent, so the temporary file goes to the current folder.
  if (folder.empty()) folder = ".";
  // For "out/r.txt" the pattern is "out/.r.txt.XXXXXX"; mkstemp overwrites the X's in place.
  // Sharing the target's folder lets Commit use a plain rename.
  std::string pattern = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    throw ExportError("cannot write the export file " + path_.string() + ": " + std::strerror(errno));
  }
  temp_ = pattern;
  file_ = fdopen(fd, "wb");
  // A constructor that throws gets no destructor call, so the descriptor and the file are released
  // here.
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
  // Writes are buffered, so a full disk may not show until Commit flushes.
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
  // fflush must come first, as fsync only reaches data already handed to the kernel. Both precede
  // the rename, so the target name never points at unsynced rows.
  const bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  const bool closed = std::fclose(file_) == 0;
  // Cleared before any throw, or the destructor would close the stream twice.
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
  // Set last, so that a throw above still has the destructor remove the temporary file.
  committed_ = true;
}

RowFile::~RowFile() {
  clear();
}

void RowFile::SetFolder(std::filesystem::path folder) {
  clear();
  folder_ = std::move(folder);
}

void RowFile::clear() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  path_.clear();
  rows_ = 0;
  error_.clear();
  // Swapping with an empty string gives the buffer's memory back, which clear() need not do.
  std::string().swap(pending_);
}

namespace {

// Rows are deflated in blocks of this size.
constexpr std::size_t kRowBlock = std::size_t{1} << 20;

// Low byte first whatever the machine's byte order: 300 is stored as 2C 01 00 00. Length reverses
// this.
void PutLength(std::string& out, std::uint32_t n) {
  const char b[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
  out.append(b, 4);
}

std::uint32_t Length(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// The rows of a block (u32 length and bytes each) appended to `rows`; false when it is malformed.
bool ParseRows(const std::string& block, std::vector<std::string>& rows) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  std::size_t at = 0;
  while (at < block.size()) {
    // Comparing with what is left, not adding to the offset, keeps a huge damaged length from
    // wrapping round.
    if (block.size() - at < 4) return false;
    const std::uint32_t n = Length(p + at);
    at += 4;
    if (block.size() - at < n) return false;
    rows.emplace_back(block.data() + at, n);
    at += n;
  }
  return true;
}

}  // namespace

void RowFile::WriteBlock() {
  if (pending_.empty() || !error_.empty()) return;
  // The worst-case deflated size; compress2 replaces it with the actual one.
  uLongf size = compressBound(static_cast<uLong>(pending_.size()));
  std::string block(8 + size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(block.data() + 8), &size,
                reinterpret_cast<const Bytef*>(pending_.data()), static_cast<uLong>(pending_.size()),
                1) != Z_OK) {
    error_ = "cannot deflate the rows for " + path_.string();
    return;
  }
  std::string head;
  PutLength(head, static_cast<std::uint32_t>(pending_.size()));
  PutLength(head, static_cast<std::uint32_t>(size));
  block.replace(0, 8, head);
  // Drops the unused worst-case room: 1000 bytes deflated to 300 make a block of 308, the two
  // lengths first.
  block.resize(8 + size);
  if (std::fwrite(block.data(), 1, block.size(), file_) != block.size()) {
    error_ = "cannot write " + path_.string() + ": " + std::strerror(errno);
  }
  pending_.clear();
}

void RowFile::push_back(std::string_view row) {
  // Counted even when the row is then not kept, so size() still tells how many were offered.
  ++rows_;
  if (!error_.empty()) return;
  if (file_ == nullptr) {
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::temp_directory_path() : folder_;
    std::string pattern = (folder / "rows-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      error_ = "cannot make a file in " + folder.string() + ": " + std::strerror(errno);
      return;
    }
    file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
      error_ = std::strerror(errno);
      ::close(fd);
      unlink(pattern.c_str());
      return;
    }
    path_ = pattern;
  }
  if (row.size() > UINT32_MAX) {
    error_ = "a row is too long to keep";
    return;
  }
  PutLength(pending_, static_cast<std::uint32_t>(row.size()));
  pending_.append(row);
  // A row is never split between blocks, so one block can exceed the threshold by its last row.
  if (pending_.size() >= kRowBlock) WriteBlock();
}

std::vector<std::string> RowFile::Rows() const {
  if (!error_.empty()) throw ExportError("the report's rows could not be kept: " + error_);
  std::vector<std::string> rows;
  if (file_ == nullptr) return rows;
  rows.reserve(rows_);
  auto failed = [&] {
    return ExportError("the report's rows could not be read back from " + path_.string());
  };
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) throw failed();
  std::string deflated, block;
  for (;;) {
    unsigned char head[8];
    const std::size_t got = std::fread(head, 1, 8, file_);
    // Nothing read at the end of the file is the normal finish; one to seven bytes are a broken
    // block head.
    if (got == 0 && std::feof(file_)) break;
    if (got != 8) throw failed();
    deflated.resize(Length(head + 4));
    block.resize(Length(head));
    uLongf size = static_cast<uLongf>(block.size());
    if (std::fread(deflated.data(), 1, deflated.size(), file_) != deflated.size() ||
        uncompress(reinterpret_cast<Bytef*>(block.data()), &size,
                   reinterpret_cast<const Bytef*>(deflated.data()),
                   static_cast<uLong>(deflated.size())) != Z_OK ||
        size != block.size() || !ParseRows(block, rows)) {
      throw failed();
    }
  }
  // Buffered rows are the newest, so they come last. The count catches whole blocks missing from
  // the file, which the loop alone would take for a normal end.
  if (!ParseRows(pending_, rows) || rows.size() != rows_) throw failed();
  // Later rows go after these.
  std::clearerr(file_);
  // A stream needs repositioning between reading and writing, and the next block must be appended.
  if (std::fseek(file_, 0, SEEK_END) != 0) throw failed();
  return rows;
}

}  // namespace plr::report
