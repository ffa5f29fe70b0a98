// Export rows: a TAB-separated text file, UTF-8, one row per line.
//
// The caller formats the values; the writer only keeps the file well formed: a TAB, carriage
// return or line feed inside a field would split it into further columns or rows, so each becomes
// one blank. Rows are written to a temporary file in the target folder that replaces the target on
// Commit(), so a failed or abandoned export never leaves a half-written file behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plr::report {

class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A field with TAB, CR and LF each replaced by a blank.
std::string SanitizeField(std::string_view field);
// Fields sanitized and joined with TABs.
std::string JoinRow(const std::vector<std::string>& fields);

class TabWriter {
 public:
  // Opens the temporary file next to `path`. Throws ExportError when it cannot.
  explicit TabWriter(std::filesystem::path path);
  // Removes the temporary file unless Commit() succeeded.
  ~TabWriter();
  TabWriter(const TabWriter&) = delete;
  TabWriter& operator=(const TabWriter&) = delete;

  // One row of fields (the header row is a row like the others).
  void WriteRow(const std::vector<std::string>& fields);
  // A row whose fields are already joined with TABs: its TABs stay, CR and LF become blanks.
  void WriteLine(std::string_view row);
  // Writes everything out and puts the file in place. Throws ExportError (disk full, no rights).
  void Commit();
  std::size_t rows() const { return rows_; }

 private:
  void Put(const std::string& line);

  std::filesystem::path path_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::size_t rows_ = 0;
  bool committed_ = false;
};

}  // namespace plr::report
