// SENDTO_WINDOW: a list's rows to a file, the clipboard or the printer.
#include "suite/siblings/sendto.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/desktop.h"
#include "suite/siblings/list_print.h"
#include "suite/siblings/resources.h"

namespace plr::siblings {

namespace {

constexpr const char* kTitle = "Send To";

std::string Trim(std::string_view s) {
  return core::Clip(core::LeftJustify(s));
}

// A TAB-separated field: a TAB or line break would start a new column or row.
std::string TabField(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// A comma-separated field, quoted when it holds a comma, a quote or a line break.
std::string CommaField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    // Quotes are doubled inside the outer pair: 2" pipe becomes "2"" pipe".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string JoinLine(const std::vector<std::string>& fields, SendFormat format) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The separator goes before every field except the first, so empty fields keep their place: A,
    // blank, C gives A,,C in comma format.
    if (i) line += format == SendFormat::kTab ? '\t' : ',';
    line += format == SendFormat::kTab ? TabField(fields[i]) : CommaField(fields[i]);
  }
  return line + '\n';
}

// On POSIX a backslash is an ordinary file name character, so without this std::filesystem would
// find no folder in such a path.
std::string ReplaceBackslashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Writes the text to a new file beside the target and moves it into place, so a failure leaves
// whatever was there before.
bool WriteFileAtomically(const std::filesystem::path& target, const std::string& text, std::string& why) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  // Process id, counter and random number keep names of concurrent exports apart, and O_EXCL makes
  // open fail rather than reuse an existing file.
  const std::filesystem::path temp =
      target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++counter) + "-" + std::to_string(rd()));
  // The file takes the user's usual permissions (the umask applies to 0666).
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Returns before the unlink at the end: nothing was created here, and a file that already had
  // this name is not ours to remove.
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write may accept fewer bytes than asked, so the loop continues from what was taken and retries
  // after a signal. Empty text skips the loop and gives an empty file.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "The disk is full.";
      ok = false;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the target's name on
  // incomplete contents.
  if (ok && ::fsync(fd) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // Close runs even after an earlier failure, so the descriptor is not leaked, but its error is
  // reported only when nothing failed before it.
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  // rename replaces an existing target in one step, so a reader sees either the old file or the
  // complete new one.
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Appends one row of sums to the table. Here k is the position among the sent columns and n the
// list's own column index, which the parameter arrays use: with list column 0 excluded, k = 0
// stands for n = 1.
void AddTotals(const SENDTOWINDOWPARAMETERSTYPE& p, const std::vector<int>& columns, SendTable& table) {
  std::vector<std::string> totals(columns.size());
  bool any = false;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto n = static_cast<std::size_t>(columns[k]);
    if (n >= kSendToColumns || p.COLUMNTOTAL[n] == 0) continue;
    core::Decimal sum;
    int places = 0;
    for (const auto& row : table.rows) {
      if (k >= row.size()) continue;
      // Cells that do not read as numbers are passed over. The sum is shown with the largest scale
      // met, so cells of scale 1 and 2 give a total with 2 places.
      if (auto v = core::DeformatNumber(row[k])) {
        sum += *v;
        places = std::max(places, v->scale());
      }
    }
    totals[k] = sum.ToString(places);
    any = true;
  }
  // TOTALS alone adds nothing: without a marked column among those sent, no row is appended.
  if (!any) return;
  if (!columns.empty()) {
    const auto first = static_cast<std::size_t>(columns[0]);
    const std::string text = first < kSendToColumns ? p.COLUMNTOTALTEXT[first] : std::string();
    // The label gives way to a sum: when the first sent column is itself totalled, its figure
    // stays and no label appears.
    if (totals[0].empty()) totals[0] = text.empty() ? "Total" : text;
  }
  table.rows.push_back(std::move(totals));
}

}  // namespace

SendTable CollectRows(const SENDTOWINDOWPARAMETERSTYPE& p) {
  SendTable table;
  // Control numbers start at 1. A missing window or a number out of range gives an empty table,
  // not an error.
  if (!p.LISTWINDOW || p.LISTCONTROL <= 0 || p.LISTCONTROL > p.LISTWINDOW->ControlCount()) return table;
  const ui::Control& list = p.LISTWINDOW->Ctl(p.LISTCONTROL);
  const ui::ListData* rows = p.Q ? p.Q : list.list;
  std::vector<int> columns;
  for (std::size_t i = 0; i < list.format.columns.size(); ++i) {
    const ui::ListColumn& c = list.format.columns[i];
    if (c.width <= 0) continue;
    // The parameter arrays have 300 entries. A list column beyond them cannot be excluded, renamed
    // or totalled, and is sent under its own heading; the index check prevents reading past the
    // arrays.
    if (i < kSendToColumns && p.COLUMNEXCLUDED[i] != 0) continue;
    // From here headings, align and widths grow in step with columns, so one index serves all of
    // them. Send() relies on this when it builds the print columns.
    columns.push_back(static_cast<int>(i));
    const std::string given = i < kSendToColumns ? Trim(p.COLUMNHEADER[i]) : std::string();
    table.headings.push_back(given.empty() ? Trim(c.header) : given);
    // The table knows only L, R and C, so the list's 'D' alignment is sent as right-aligned.
    table.align.push_back(c.align == 'D' ? 'R' : c.align);
    table.widths.push_back(c.width);
  }
  if (rows) {
    for (int r = 0; r < rows->RowCount(); ++r) {
      const ui::ListRow& row = rows->Row(r);
      std::vector<std::string> cells;
      cells.reserve(columns.size());
      for (int c : columns) {
        const auto i = static_cast<std::size_t>(c);
        // A row with too few cells is filled with blanks, which keeps one cell for each sent
        // column.
        cells.push_back(i < row.cells.size() ? Trim(row.cells[i].text) : std::string());
      }
      table.rows.push_back(std::move(cells));
    }
  }
  // Must follow the loop above, since the sums are taken from the rows already collected.
  if (p.TOTALS != 0) AddTotals(p, columns, table);
  return table;
}

std::string FormatTable(const SendTable& table, SendFormat format, const std::string& header,
                        const std::string& sortOrder, bool includeHeading) {
  std::string out;
  if (includeHeading) {
    // Heading and sort order pass through JoinLine as lines of one field, so they get the same
    // treatment as cells: in comma format "Items, active" is written in quotes.
    if (!Trim(header).empty()) out += JoinLine({Trim(header)}, format);
    if (!Trim(sortOrder).empty()) out += JoinLine({"Sort Order: " + Trim(sortOrder)}, format);
  }
  out += JoinLine(table.headings, format);
  for (const auto& row : table.rows) out += JoinLine(row, format);
  return out;
}

// Serves both the caller's default and the name typed in the window. "Lists\Items" becomes
// "Lists/Items.txt" for TAB; "Items.dat" stays as it is, and a blank name stays blank.
std::string DefaultSendFileName(const std::string& fileName, SendFormat format) {
  std::string name = ReplaceBackslashes(Trim(fileName));
  if (name.empty()) return name;
  if (std::filesystem::path(name).extension().empty()) name += format == SendFormat::kTab ? ".txt" : ".csv";
  return name;
}

namespace {

// The rows are collected once, in the constructor, so each destination sends the same table. The
// choices live in members bound to the window's controls; Send() reads them and Done() closes the
// window after a success.
class SendToWindow : public ui::WindowManager {
 public:
  explicit SendToWindow(const SENDTOWINDOWPARAMETERSTYPE& p) : WindowManager("SendToWindow"), params_(p) {
    table_ = CollectRows(p);
    header_ = Trim(p.HEADER);
    sortText_ = Trim(p.SORTORDER).empty() ? std::string() : "Sort Order: " + Trim(p.SORTORDER);
    // Out-of-range values are pulled to the nearest choice: -1 opens on the file, 7 on the
    // printer.
    destination_ = std::to_string(std::clamp(p.SENDTOWHAT, 0, 2));
    format_ = p.FILEFORMAT == 1 ? "1" : "0";
    // Needs format_ set first, because Format() reads it to pick the extension.
    fileName_ = DefaultSendFileName(p.FILENAME, Format());
    const std::size_t n = table_.rows.size();
    rowCount_ = std::to_string(n) + (n == 1 ? " row" : " rows");
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // The definition has to be registered before OpenWindow asks for it by name.
    detail::RegisterSiblingWindows();
    if (OpenWindow("SendToWindow") != ui::Level::kBenign) return ui::Level::kFatal;
    AddCloseButton(Id("?Cancel"), ui::response::kCancelled);
    // The caller may have preselected the clipboard or printer, so the file controls are set to
    // match before the user touches anything.
    EnableFileControls();
    return ui::Level::kBenign;
  }
  void BindControls() override {
    window().Bind("LOC:Header", ui::BindVar(header_));
    window().Bind("LOC:SortText", ui::BindVar(sortText_));
    window().Bind("LOC:Destination", ui::BindVar(destination_));
    window().Bind("LOC:Format", ui::BindVar(format_));
    window().Bind("LOC:IncludeHeading", ui::BindVar(includeHeading_));
    window().Bind("LOC:FileName", ui::BindVar(fileName_));
    window().Bind("LOC:RowCount", ui::BindVar(rowCount_));
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Destination")) {
      EnableFileControls();
    } else if (c == Id("?Format")) {
      SwitchExtension();
    } else if (c == Id("?ChooseFile")) {
      ChooseFile();
    } else if (c == Id("?OK")) {
      // Send() works from the bound members, so Update() has to come first.
      Update();
      Send();
      // Closing is left to Done(). After a failure or a cancelled print the window stays open for
      // another try.
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  SendFormat Format() const { return format_ == "1" ? SendFormat::kComma : SendFormat::kTab; }

  void EnableFileControls() {
    for (const char* e : {"?FileName", "?ChooseFile"}) {
      destination_ == "0" ? window().Enable(Id(e)) : window().Disable(Id(e));
    }
  }

  // A file name that still carries the other format's extension takes this format's.
  void SwitchExtension() {
    std::filesystem::path p(fileName_);
    const std::string ext = core::Lower(p.extension().string());
    // Only the two default extensions are swapped, in any letter case: "Items.TXT" becomes
    // "Items.csv" for comma format, while "Items.dat" is kept.
    if (ext == ".txt" || ext == ".csv") {
      p.replace_extension(Format() == SendFormat::kTab ? ".txt" : ".csv");
      fileName_ = p.string();
    }
  }

  void ChooseFile() {
    Update();
    ui::FileDialogRequest r;
    r.title = "Send List Contents To";
    r.save = true;
    r.fileName = fileName_;
    r.folder = std::filesystem::path(fileName_).parent_path().string();
    r.filters = Format() == SendFormat::kTab
                    ? ui::FileDialogRequest::ParseFilters("TAB separated files|*.txt;*.tab|All files|*.*")
                    : ui::FileDialogRequest::ParseFilters("Comma separated files|*.csv|All files|*.*");
    if (auto chosen = ui::CurrentPrompter().FileDialog(r)) fileName_ = *chosen;
  }

  // Built when it is sent, so the format and the heading checkbox count as they stand at that
  // moment.
  std::string Text() const {
    return FormatTable(table_, Format(), params_.HEADER, params_.SORTORDER, includeHeading_ != 0);
  }

  void Send() {
    if (destination_ == "1") {
      std::string error;
      if (!CurrentDesktop().SetClipboardText(Text(), &error)) {
        ui::Message("The list could not be copied to the clipboard.|" + error, kTitle,
                    ui::MessageIcon::kExclamation);
        return;
      }
      Done();
    } else if (destination_ == "2") {
      detail::TextListing listing;
      listing.title = Trim(params_.HEADER);
      listing.subtitle = sortText_;
      for (std::size_t i = 0; i < table_.headings.size(); ++i) {
        listing.columns.push_back({table_.headings[i], table_.widths[i], table_.align[i]});
      }
      listing.rows = table_.rows;
      std::string error;
      switch (detail::PrintListing(listing, {listing.title, false}, &error)) {
        case PrintOutcome::kPrinted:
          Done();
          break;
        // The user stopped the print, so no message is needed and the window remains.
        case PrintOutcome::kCancelled:
          break;
        case PrintOutcome::kFailed:
          ui::Message("The list could not be printed.|" + error, kTitle, ui::MessageIcon::kExclamation);
          break;
      }
    } else {
      SendToFile();
    }
  }

  void SendToFile() {
    // Adds the extension when the typed name lacks one, so the checks below test the path that
    // will really be written.
    std::string name = DefaultSendFileName(fileName_, Format());
    if (name.empty()) {
      ui::Message("Enter the name of the file to write.", kTitle, ui::MessageIcon::kExclamation);
      window().Select(Id("?FileName"));
      return;
    }
    std::filesystem::path path(name);
    if (path.is_relative()) {
      // A bare name goes into the list's default folder.
      const std::filesystem::path base =
          std::filesystem::path(DefaultSendFileName(params_.FILENAME, Format())).parent_path();
      // With FILENAME "/data/lists/Items", typing "May" in TAB format gives "/data/lists/May.txt".
      // If the default has no folder, the path stays relative to the current directory.
      if (!base.empty()) path = base / path;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      ui::Message(path.string() + " is a folder. Enter the name of a file.", kTitle,
                  ui::MessageIcon::kExclamation);
      window().Select(Id("?FileName"));
      return;
    }
    if (std::filesystem::exists(path, ec)) {
      // Only the first button, Yes, goes on; any other answer leaves the existing file alone and
      // the window open.
      if (ui::Message("The file " + path.string() + " already exists.|Do you want to replace it?", kTitle,
                      ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
        return;
      }
    }
    // Creates missing folders on the way. An error here is reported below and the write is not
    // attempted.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::string why;
    if (ec) {
      why = ec.message();
    } else if (WriteFileAtomically(path, Text(), why)) {
      fileName_ = path.string();
      Done();
      return;
    }
    ui::Message("The file " + path.string() + " could not be written.|" + why, kTitle,
                ui::MessageIcon::kExclamation);
  }

  void Done() {
    // Reached only after a successful send, so kCompleted means the rows went out.
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  // A reference, not a copy: the caller's group must outlive the window. SENDTO_WINDOW ensures
  // this by running the window to its end before returning.
  const SENDTOWINDOWPARAMETERSTYPE& params_;
  SendTable table_;
  std::string header_;
  std::string sortText_;
  std::string destination_;
  std::string format_;
  std::uint8_t includeHeading_ = 1;
  std::string fileName_;
  std::string rowCount_;
};

}  // namespace

void SENDTO_WINDOW(const SENDTOWINDOWPARAMETERSTYPE& params) {
  plrdata::GLOBALREQUEST = 0;  // a plain call
  SendToWindow(params).Run();
}

}  // namespace plr::siblings
