// Export rows: a TAB-separated text file, UTF-8, one row per line; and the rows a report run keeps
// for it until the user asks (RowFile).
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

// Rows kept in a file as they come, read back in order: what a report run keeps for a later export,
// so that a run of any length holds none of its rows in memory. The file is made (0600, exclusive)
// on the first row in the folder given (a run's private folder) and removed by Clear() and by the
// destructor. A row is kept exactly (length and bytes), whatever it holds; the rows go to the file
// deflated, a block of about 1 MiB at a time (a long run's rows take a fraction of their size).
class RowFile {
 public:
  explicit RowFile(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}
  ~RowFile();
  RowFile(const RowFile&) = delete;
  RowFile& operator=(const RowFile&) = delete;

  // Where the file goes (the system's temporary folder when empty); rows kept so far are dropped.
  void SetFolder(std::filesystem::path folder);
  void push_back(std::string_view row);
  // Drops every row (the file is removed).
  void clear();
  std::size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  // Every row in order. Throws ExportError when a row could not be kept or read back, naming why.
  std::vector<std::string> Rows() const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::size_t rows_ = 0;
  std::string error_;    // the first failure to keep a row
  std::string pending_;  // rows not yet in the file, each its u32 length and bytes
  void WriteBlock();     // deflates `pending_` to the file as one block
};

}  // namespace plr::report
