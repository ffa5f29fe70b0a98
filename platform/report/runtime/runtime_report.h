// The run-time report engine: a design (design.h) run over the rows a program feeds it, and the
// designer that lets a user make the design.
//
// A program derives from RuntimeReport, binds the names its designs may read (bindings), hands the
// field dictionary in LEVELSTRING, and overrides the data slots to feed rows:
//
//   OpenView      set up the rows (the order in ORDER; FILTER may be changed here)
//   NextRecord    make the next row current (its values are what the bindings read); false at the end
//   CloseView     release the rows
//   SaveRecords / RestoreRecords / RestorePreviousRecords
//                 keep a current and a previous copy of what the bindings read, so group footers
//                 print with the last row of their group after the next row has been read
//   OpenOutput / CloseOutput / OutputPages   output of the finished pages (default: the previewer
//                 and the printer of report::CurrentReportOutput())
//   SetImage      set up an image object before the run
//   LoadReport / SaveReport / LoadAs / SaveAs / LoadDevMode / SaveDevMode   design files
//
// ProcessData runs the design: the filter is a predicate over the bound names (never anything a
// data store parses), rows for which it is false are skipped; group breaks print footers (innermost
// first, with the previous row restored and their totals) and headers; the detail prints per row;
// the summary at the end. Pages are page pictures in a private run folder; PRINTPREVIEWQUEUE lists
// them for OutputPages. Progress shows in the progress window unless HIDEPROGRESSSECONDS is
// negative. RESPONSE is 1 when output went somewhere, 2 otherwise.
//
// EditPage opens the designer that the program installed (SetDesignerHost); only one designer is
// open in the process at a time (claimed atomically); a second request answers 2 at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/report/engine.h"
#include "platform/report/progress.h"
#include "platform/report/run_folder.h"
#include "platform/report/runtime/design.h"
#include "platform/report/runtime/expression.h"

namespace plr::report::runtime {

// One entry of a field dictionary: caption|kind|level|name|picture| (kinds: 1 section, 2 primary file
// or data section, 4 joined file, 5 field).
struct DictionaryEntry {
  std::string caption;
  int kind = 0;
  int level = 0;
  std::string name;
  std::string picture;
};
// Parses a dictionary text; throws std::invalid_argument naming the entry that is malformed.
std::vector<DictionaryEntry> ParseDictionary(const std::string& text);

// The engine's global settings, set by the caller before a call.
struct FrbSettings {
  std::atomic<int> REPORTEDITACTION{0};         // non-zero: the next call designs
  std::string REPORTSEARCHPATH;                 // folder of design files
  std::string REPORTFILENAME;                   // design file name
  std::atomic<int> USESAVEDDEVMODE{0};          // non-zero: print without the print dialog
  std::atomic<std::uint64_t> DESKTOPTHREAD{0};  // thread with the designer open, 0 none
  std::string LIBLANGUAGE = "English";          // language of the engine's own texts
};
extern FrbSettings FRB;

// The engine's own texts in its language (FRB.LIBLANGUAGE): "Russian" gives the second text.
std::string NLS(const std::string& english, const std::string& russian, const std::string& key,
                const std::string& section);

// A number for the calling thread (never 0), as FRB.DESKTOPTHREAD keeps it.
std::uint64_t CurrentThreadNumber();

class RuntimeReport;
// Opens the designer over the report's design and returns when the user closes it; answers the
// response (1 saved, 2 not).
using DesignerHost = std::function<int(RuntimeReport&)>;
void SetDesignerHost(DesignerHost host);

class RuntimeReport {
 public:
  RuntimeReport();
  virtual ~RuntimeReport();
  RuntimeReport(const RuntimeReport&) = delete;
  RuntimeReport& operator=(const RuntimeReport&) = delete;

  // --- members a program uses ---
  std::string SEARCHPATH;                // folder of design files
  std::string FILENAME;                  // the design file
  std::string REPORTTYPE;                // the design's report type
  std::string REPORTNAME;                // the design's name
  std::string FILTER;                    // the filter expression of the run
  std::string ORDER;                     // order terms of the run
  std::string LEVELSTRING;               // the field dictionary
  int HIDEPROGRESSSECONDS = 0;           // negative: no progress window
  int PRINTPREVIEWFLAG = 1;              // 1: preview; 0: print
  std::int64_t MAXPROCESSEDRECORDS = 0;  // progress total
  std::int64_t RECORDCOUNTER = 0;        // rows printed so far
  int FETCHERRORCODE = 0;
  int RESPONSE = 2;
  int COPIES = 1;
  Report* REPORT = nullptr;          // the running report (during ProcessData)
  core::PageList PRINTPREVIEWQUEUE;  // pages of the finished report

  // A new design file takes the permissions of this file (the company's database), so that every
  // user of the company can read it; empty: 0644 less the umask (SaveDesignFile).
  std::filesystem::path designModeFile;

  Design design;
  Bindings bindings;
  ProgressModel progress;

  // --- operations ---
  int EditPage();
  // The print dialog: false when the user cancels.
  virtual bool PrintDialog();
  int ProcessData();
  // Pages made of `design` over the rows, without output (the designer's preview and tests).
  core::PageList MakePages();
  RunFolder* runFolder() { return folder_.get(); }
  // Messages of the last run (also shown through the prompter).
  const std::vector<std::string>& messages() const { return messages_; }

  // --- overridable slots ---
  virtual void SetImage(const DesignObject& object, ControlDef& control);
  virtual void OutputPages();
  virtual bool LoadReport();
  virtual bool SaveReport();
  virtual bool LoadAs(const std::filesystem::path& file);
  virtual bool SaveAs(const std::filesystem::path& file);
  virtual bool LoadDevMode();
  virtual bool SaveDevMode();
  virtual bool OpenView();
  virtual bool NextRecord();
  virtual void CloseView();
  virtual void SaveRecords();
  virtual void RestoreRecords();
  virtual void RestorePreviousRecords();
  virtual void OpenOutput();
  virtual void CloseOutput();

 protected:
  // Shows a message through the prompter and keeps it in messages(). The engine's notices carry
  // the question-mark icon; a design that cannot be read or written the error icon.
  void Say(const std::string& text, const std::string& caption, bool error = false);

 private:
  struct Plan;
  struct Work;
  friend struct Work;
  bool Prepare();
  bool RunRows(bool withWindow);

  std::unique_ptr<RunFolder> folder_;
  std::unique_ptr<Report> report_;
  std::unique_ptr<Plan> plan_;
  std::vector<std::string> messages_;
};

// Rows held in memory with their column names: binds each column, sorts by order terms, and keeps
// the current and previous row for the record slots. For designs run over prepared rows (previews
// with sample rows, tests, benchmarks).
class MemoryTable {
 public:
  explicit MemoryTable(std::vector<std::string> columns) : columns_(std::move(columns)) {}
  // Adds a row: one value per column (missing values are empty, values beyond the columns unused).
  void Add(std::vector<core::Value> row);
  void Add(std::initializer_list<core::Value> row);
  // Adds a row whose values are made in place from the arguments, one per column (a program
  // feeding its own records copies each value once).
  template <typename... Values>
  void AddRow(Values&&... values) {
    std::vector<core::Value>& chunk = RowBlock();
    const std::size_t end = chunk.size() + columns_.size();
    ((chunk.size() < end ? static_cast<void>(chunk.emplace_back(std::forward<Values>(values))) : void()),
     ...);
    chunk.resize(end);
  }
  std::size_t size() const { return count_; }
  // Binds each column's name, read in place from the current row: the table stays where it is
  // while the bindings are used.
  void Bind(Bindings& b);
  // Sorts by the order terms (stable); throws std::invalid_argument for an unknown name.
  void Sort(const std::string& order);
  void Rewind() { next_ = 0; }
  bool Next();
  // The current, saved and previous rows are positions in the rows (which stay where they were
  // added: sorting orders a list of positions), so making a row current or keeping it copies
  // nothing.
  void Save() {
    previous_ = saved_;
    saved_ = current_;
  }
  void Restore() { MakeCurrent(saved_); }
  void RestorePrevious() { MakeCurrent(previous_); }

 private:
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  std::vector<std::string> columns_;
  // The rows one after another, kChunkRows rows to a block of values (a row is columns_.size()
  // values), so a run reads them along memory and adding rows never moves those added before.
  static constexpr std::size_t kChunkRows = 256;
  core::Value& Cell(std::size_t row, std::size_t column) {
    return chunks_[row / kChunkRows][(row % kChunkRows) * columns_.size() + column];
  }
  // Counts a new row at the end and answers the block its values go to.
  std::vector<core::Value>& RowBlock();
  void MakeCurrent(std::size_t row) {
    current_ = row;
    currentRow_ = row < count_ ? &Cell(row, 0) : nullptr;
  }
  std::vector<std::vector<core::Value>> chunks_;
  std::size_t count_ = 0;
  std::vector<std::size_t> order_;  // the rows in sorted order (empty: in the order added)
  std::size_t next_ = 0;
  std::size_t current_ = kNoRow, saved_ = kNoRow, previous_ = kNoRow;  // kNoRow: every value empty
  const core::Value* currentRow_ = nullptr;  // the current row's first value, what the bindings read
};

}  // namespace plr::report::runtime
