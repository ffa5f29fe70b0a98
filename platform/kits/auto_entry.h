// Auto entry: entry fields remember what users typed and offer it again as completion.
//
// One AutoEntry object per process holds the on/off status and the data file; every window has an
// AutoEntryWindow of its own, named after its procedure, with the controls it registered. A value
// is remembered per window section and control; completion offers the remembered values that start
// with the typed text (case ignored), the most recently used first.
//
// The data file ("EasyAutoEntry.tps") is a small SQLite database with one table,
// AutoEntry(section, control, value, used): section and control names compare without regard to
// case, values exactly; "used" grows with every use so the newest value sorts first. At most
// kKeptPerControl values are kept per section and control; the oldest go first. Several processes
// may share the file: every change is one SQLite transaction that waits up to 5 seconds for a lock.
// A file that is not such a database is reported and left untouched.
//
// The objects may be used from several threads of one process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace plr::kits {

class AutoEntry {
 public:
  static constexpr std::string_view kDataFileName = "EasyAutoEntry.tps";
  static constexpr int kKeptPerControl = 100;

  AutoEntry();
  ~AutoEntry();
  AutoEntry(const AutoEntry&) = delete;
  AutoEntry& operator=(const AutoEntry&) = delete;

  // Opens the data file; a file opened before is closed first. A missing file is created when the
  // first value is remembered, not before. False, with ErrorText(), when the file cannot be opened,
  // is not an auto-entry file or its folder does not exist: then nothing is offered or remembered
  // until a later InitGlobals succeeds.
  bool InitGlobals(const std::filesystem::path& dataFile);
  // Auto entry on or off for every window of the process. It starts on.
  void SetStatus(bool on);
  bool Status() const;
  // Closes the data file (at unload).
  void CloseWindow();

  std::filesystem::path DataFile() const;
  std::string ErrorText() const;

  // Remembered values of a section's control that start with prefix (case ignored), newest first,
  // at most limit of them. Empty while auto entry is off or no data file is open.
  std::vector<std::string> Offer(std::string_view section, std::string_view control, std::string_view prefix,
                                 std::size_t limit = 20) const;
  // Remembers a value typed into a section's control (trailing blanks dropped; blank values are not
  // kept). Returns false when nothing was stored (off, no file, blank value, or a write failure).
  bool Remember(std::string_view section, std::string_view control, std::string_view value);

 private:
  void CloseLocked();
  bool Exec(const char* sql);

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool on_ = true;
  std::filesystem::path dataFile_;
  mutable std::string error_;
};

// The auto entry of one window: its section (the procedure's name) and the entry controls
// registered with it ("?SearchText", "?POL:ReportTitle"). Only registered controls are offered
// values or remember them.
class AutoEntryWindow {
 public:
  AutoEntryWindow(AutoEntry& kit, std::string section);

  const std::string& Section() const { return section_; }
  void Register(std::string_view control);
  bool IsRegistered(std::string_view control) const;

  // Values to offer for the control while the user types prefix.
  std::vector<std::string> Offer(std::string_view control, std::string_view prefix,
                                 std::size_t limit = 20) const;
  // The control's value was accepted: remember it.
  bool Remember(std::string_view control, std::string_view value);

 private:
  AutoEntry& kit_;
  std::string section_;
  std::vector<std::string> controls_;  // upper case
};

}  // namespace plr::kits
