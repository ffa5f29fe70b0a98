// ImportAdjustments: the import of adjustment files into the ticket file set of the list that
// opened it. The user picks a source, previews the file (read in place, never copied), sees the
// lines that cannot be imported in BrowseErrQue, and imports the good lines in one transaction.
// UpdateAdjustmentImport and UpdateAdjustmentImportItem keep the sources (JCLIMITS rows).
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/data/file_manager.h"
#include "platform/ui/environment.h"
#include "platform/ui/list_format.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/import/import_run.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/record_binding.h"
#include "plrin/frame/row_locator.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

namespace {

namespace pd = plr::plrdata;
using ui::Level;
using ui::MessageIcon;

// SourceForm::Init compares the record's ReportTitle with this text as a whole, the asterisk
// included. A source with this name opens with both control groups of the form disabled.
constexpr const char* kLockedSource = "*Transactions Exported from Pallaro";

using Rows = ui::RowList;

// Colours the rows that are in the vector at the time of the call, so it comes after the rows are
// filled. MadeRows does its own banding because it has no vector of rows.
void GreenBar(std::vector<ui::ListRow>& rows) {
  BandRows(rows, pd::GLO.LISTBOXGREENBAR);
}

// The import module's shared values: the error list, the answer of BrowseErrQue and the field list
// of the source form.
struct ImportState {
  // Preview fills this before it opens BrowseErrQue, whose list reads it by index while it is
  // drawn. It must not be changed while that window is open.
  domain::ImportErrors errors;
  // Preview sets it to true before it opens the error list and reads it after that window closes.
  // False makes Preview drop the good lines too.
  bool proceed = true;
  // The working copy of the field map that SourceForm and FieldDialog edit together. Nothing here
  // reaches the record until SourceForm::Ok builds the map text from it, so a cancelled form
  // leaves the stored map as it was.
  std::vector<domain::MapEntry> fields;
  int current = 0;     // 1-based row the field dialog changes
  char action = 'I';   // 'I' adds, 'C' changes
  bool fixed = false;  // the source is fixed width
};
// One instance for the whole process, made at the first call. The procedures opened from here take
// no arguments, so whoever opens one puts its input here first and reads its answer here after the
// call returns.
ImportState& State() {
  static ImportState s;
  return s;
}

// The spreadsheet name of column n (1 A, 26 Z, 27 AA, ...), as the column cell of the field list shows it.
std::string ColumnName(std::size_t n) {
  // Base 26 without a zero digit, which is why n is lowered before each step. For 28: 27 % 26
  // gives B and leaves 1, then 0 % 26 gives A and leaves 0, so the name is AB. Zero gives an empty
  // name, and the loop stops at two letters, enough up to 702 (ZZ).
  std::string out;
  while (n > 0 && out.size() < 2) {
    --n;
    out.insert(out.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return out;
}

// Ties a code of the field map to the way the preview shows it. An align of R gives right
// alignment and any other value gives left.
struct Column {
  char code;
  const char* header;
  int width;
  char align;
  const char* picture;
};
// The codes are case-sensitive: A is the area and a the offset account, D the date and d the
// description. The order here does not set the order of the preview, which follows the source's
// map. A map code that has no row here gets no column.
const Column kColumns[] = {{'I', "Item ID", 120, 'L', "@s25"},
                           {'L', "Location", 40, 'L', "@s10"},
                           {'A', "Area", 40, 'L', "@s10"},
                           {'Q', "Quantity", 49, 'R', "@n-18.2b"},
                           {'U', "Unit Value", 49, 'R', "@n-18.2b"},
                           {'D', "Date", 40, 'R', "@d1b"},
                           {'a', "Offset Account", 45, 'L', "@s10"},
                           {'j', "Offset Job", 40, 'L', "@s10"},
                           {'c', "Offset Cost Code", 40, 'L', "@s10"},
                           {'e', "Offset Equipment", 40, 'L', "@s10"},
                           {'g', "Offset EQ Category", 40, 'L', "@s10"},
                           {'d', "Description", 80, 'L', "@s40"}};

// Must know the same codes as kColumns; a code missing here would show an empty column rather than
// fail. A zero amount and an absent date give empty text, so they look like fields with nothing in
// them.
std::string Cell(const domain::ImportLine& l, char code) {
  switch (code) {
    case 'I':
      return l.item;
    case 'L':
      return l.location;
    case 'A':
      return l.area;
    case 'Q':
      return l.quantity.IsZero() ? std::string() : core::Format(l.quantity, "@n-18.2");
    case 'U':
      return l.unitValue.IsZero() ? std::string() : core::Format(l.unitValue, "@n-18.2");
    case 'D':
      return l.date.IsNone() ? std::string() : core::FormatDate(l.date, "@d1");
    case 'a':
      return l.account;
    case 'j':
      return l.job;
    case 'c':
      return l.costCode;
    case 'e':
      return l.equipment;
    case 'g':
      return l.category;
    case 'd':
      return l.description;
    default:
      return {};
  }
}

// The rows of a list made from held lines when the list asks for one: a preview of the largest file
// the import takes has over a million and a half lines, so only the rows shown are ever made. The
// green bar belongs to positions.
class MadeRows : public ui::ListData {
 public:
  using Make = std::function<void(std::size_t, std::vector<ui::ListCell>&)>;
  // Stores the count and the maker without making a row. The maker reads its data later, when the
  // list draws, so Show must be called again whenever the number of lines behind it changes;
  // otherwise the list could ask for a line that is gone.
  void Show(std::size_t count, Make make) {
    count_ = count;
    make_ = std::move(make);
    band_ = pd::GLO.LISTBOXGREENBAR;
  }
  int RowCount() const override { return static_cast<int>(count_); }
  // Returns a reference to the one row held here, which the next call overwrites, so a caller must
  // be done with a row before asking for another. The row is mutable because the list interface
  // makes this method const.
  const ui::ListRow& Row(int index) const override {
    const auto at = static_cast<std::size_t>(index);
    // Starts from an empty row because the preview's maker appends its cells; without this the
    // cells of the row made before would stay in front of them.
    row_ = ui::ListRow();
    make_(at, row_.cells);
    for (ui::ListCell& cell : row_.cells) cell.colours.bg = at % 2 == 0 ? band_ : core::kNoColour;
    return row_;
  }

 private:
  std::size_t count_ = 0;
  Make make_;
  core::Colour band_ = core::kNoColour;
  mutable ui::ListRow row_;
};

// Holds the good lines between Preview and Import. While good_ has lines from a preview, Import is
// enabled and Preview disabled; a successful import empties it and switches them back. The buttons
// thus keep a second preview from replacing lines that wait to be imported.
class ImportWindow : public ui::WindowManager {
 public:
  explicit ImportWindow(const domain::TicketFileSet& set) : WindowManager("ImportAdjustments"), set_(set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    SetIsListWindow(true);
    // The window must be open before the control numbers, lists and columns below are used. A
    // failure here ends the procedure, and Kill then finds no window to clean up.
    if (OpenWindow("ImportAdjustments") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    preview_ = Id("?PreviewList");
    sources_ = Id("?SourceList");
    // The controls keep plain pointers to members of this object, which Kill takes back before the
    // window goes.
    w.Ctl(preview_).list = &previewRows_;
    w.Ctl(sources_).list = &sourceRows_;
    // A double click on a divider of the source list's header fits the column.
    sizer_.Init();
    sizer_.AddListBox(sources_, &sourceRows_);
    // Typing a character on the source list moves to the first source whose name begins at or after it.
    sourceLocator_.Arm(sources_);
    AddListClose(Id("?CLOSE"));
    SetHelpTopic("html/GL_Import_Transactions.htm");
    if (pd::GLO.RECORDCOUNTS != 0) w.Unhide(Id("?LOC:RECORDCOUNTDISPLAY"));
    // Zero asks for no particular source, so LoadSources falls back to the current row, raised to
    // the first one if none is selected yet.
    LoadSources(0);
    return Level::kBenign;
  }

  // Detaches the lists while the window still exists, then lets the base close it. The test is
  // needed because Init can fail before a window is opened.
  Level Kill() override {
    if (HasWindow()) {
      window().Ctl(preview_).list = nullptr;
      window().Ctl(sources_).list = nullptr;
    }
    return WindowManager::Kill();
  }

  void BindControls() override { window().Bind("LOC:RecordCountDisplay", ui::BindVar(countText_)); }

  Level TakeNewSelection() override {
    // Another source means another field map, so the columns are laid out again. The held lines
    // are not read again; they are just shown under the new columns.
    if (event().control == sources_) Layout();
    return WindowManager::TakeNewSelection();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.control == sources_ && e.key == ui::key::kMouseLeft2) {
      EditSource(ui::request::kChange);
    }
    return WindowManager::TakeFieldEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Preview"))
      Preview();
    else if (c == Id("?Import"))
      Import();
    else if (c == Id("?AddSource"))
      EditSource(ui::request::kInsert);
    else if (c == Id("?ChangeSource"))
      EditSource(ui::request::kChange);
    else if (c == Id("?DeleteSource"))
      EditSource(ui::request::kDelete);
    return WindowManager::TakeAccepted();
  }

 private:
  // Null when no source is selected. The pointer leads into list_, so it must not be kept across
  // LoadSources, which replaces that list.
  const domain::ImportSource* Selected() { return SelectedEntry(window(), sources_, list_); }

  void LoadSources(std::uint32_t select) {
    // The rows are built in the order of list_, so row n of the control is list_[n - 1]. Preview,
    // Selected and the locator depend on this match.
    list_ = domain::ImportSources();
    sourceRows_.rows.clear();
    int selected = 0;
    for (const domain::ImportSource& s : list_) {
      ui::ListRow r;
      r.cells.push_back({});
      r.cells.back().text = s.name;
      sourceRows_.rows.push_back(std::move(r));
      // Taken after the push, so the size is the 1-based row of the source just added.
      if (s.limitId == select) selected = static_cast<int>(sourceRows_.rows.size());
    }
    GreenBar(sourceRows_.rows);
    ui::Control& c = window().Ctl(sources_);
    // A source that was found wins. Otherwise the old row number is kept within the new list:
    // after deleting the last of five sources, row 5 becomes row 4. The empty list is handled
    // apart because std::clamp requires a lower bound no greater than the upper one.
    c.selected = selected != 0
                     ? selected
                     : (list_.empty() ? 0 : std::clamp(c.selected, 1, static_cast<int>(list_.size())));
    window().Touch();
    Layout();
  }

  // The preview columns follow the selected source's map.
  void Layout() {
    // Builds the column format and columns_ in step, so that cell i of a made row belongs to
    // column i of the format. Adding to one without the other would put values under the wrong
    // header.
    const domain::ImportSource* s = Selected();
    columns_.clear();
    std::string format;
    if (s != nullptr) {
      for (const domain::MapEntry& e : domain::ParseFieldMap(s->fieldMap, true)) {
        for (const Column& c : kColumns) {
          if (c.code != e.code) continue;
          const std::string piece = std::to_string(c.width) + "L(2)|M~" + c.header + "~" +
                                    (c.align == 'R' ? "R(2)" : "") + c.picture + "@";
          // Keeps the format text within 512 characters. The piece measured for a right-aligned
          // column is 4 characters longer than the text appended: Quantity measures 31 and adds
          // 27. The break leaves just the search through kColumns, so a later, shorter column of
          // the map can still be added.
          if (format.size() + piece.size() > 512) break;
          format += std::to_string(c.width) + (c.align == 'R' ? "R(2)" : "L(2)") + "|M~" + c.header + "~" +
                    c.picture + "@";
          columns_.push_back(c.code);
        }
      }
    }
    // With no source or no column to show, one header keeps the list in a usable format. columns_
    // is empty then, so the rows made have no cells.
    if (format.empty()) format = "120L(2)|M~Item ID~@s25@";
    if (auto f = ui::ListFormat::Parse(format)) window().Ctl(preview_).format = *f;
    ShowPreview();
  }

  void ShowPreview() {
    // The maker captures this and looks at good_ and columns_ at drawing time, while the count is
    // fixed now. That is why each change of either is followed by a call to this method.
    previewRows_.Show(good_.size(), [this](std::size_t at, std::vector<ui::ListCell>& cells) {
      const domain::ImportLine l = good_[at];
      for (char code : columns_) {
        cells.push_back({});
        cells.back().text = Cell(l, code);
      }
    });
    countText_ = std::to_string(good_.size()) + (good_.size() == 1 ? " Record" : " Records");
    window().Touch();
    window().Display();
  }

  // Opens the source form through shared values: the record in pd::JCL and the request in the
  // environment. Change and delete need a selected source; insert does not.
  void EditSource(int request) {
    if (request != ui::request::kInsert && Selected() == nullptr) return;
    pd::JCLIMITSRecord& rec = pd::JCL;
    rec = {};
    if (request != ui::request::kInsert) {
      // The key is set after the clear, then the row is read afresh, so the form starts from what
      // is stored now and not from the copy in list_. If the row can no longer be read, the form
      // is not opened.
      pd::Access.JCLIMITS.Clear();
      rec.LimitID = Selected()->limitId;
      if (pd::Access.JCLIMITS.TryFetch("KeyLimitID") != data::Status::kOk) return;
    }
    State().fields.clear();
    ui::Environment& env = ui::CurrentEnvironment();
    env.SetRequest(request);
    env.SetResponse(ui::response::kNone);
    UpdateAdjustmentImport();
    // Puts the request and response back so that the next procedure opened does not take this
    // one's request for its own.
    env.SetRequest(ui::request::kNone);
    env.SetResponse(ui::response::kNone);
    // The form copies its record to pd::JCL after a successful save, so for a new source this is
    // the number it was stored under, and the list selects it. After a delete there is nothing to
    // look for, and the nearest row is taken.
    LoadSources(request == ui::request::kDelete ? 0 : rec.LimitID);
  }

  void Preview() {
    const domain::ImportSource* s = Selected();
    if (s == nullptr) return;
    // A copy, because the user may choose another file below and the preview must then read that
    // one.
    domain::ImportSource source = *s;
    std::error_code ec;
    // The overload with an error code does not throw, so a path that cannot be examined is treated
    // like a missing file and leads to the same question.
    if (source.fileName.empty() || !std::filesystem::is_regular_file(source.fileName, ec)) {
      if (ui::Message("The selected import file, " + source.fileName + " does not exist.  Do you wish to " +
                          "select a different file?",
                      "Select New Filename", MessageIcon::kQuestion, "&Yes|&No", 1) != 1) {
        return;
      }
      ui::FileDialogRequest r;
      r.title = "Select An Import File";
      r.fileName = source.fileName;
      r.filters = ui::FileDialogRequest::ParseFilters("Text Files|*.txt;*.csv|All Files|*.*");
      std::optional<std::string> chosen = ui::CurrentPrompter().FileDialog(r);
      if (!chosen) return;
      source.fileName = *chosen;
      // Uses a record and file manager of its own, so pd::JCL is left alone. The row is fetched
      // first so that the update changes the file name and keeps the rest. If saving fails the
      // user is told, and the preview goes on with the chosen file.
      pd::JCLIMITSRecord rec;
      data::FileManager file(pd::JCLIMITSSchema(), rec);
      rec.LimitID = source.limitId;
      if (file.TryFetch("KeyLimitID") == data::Status::kOk) {
        rec.NameFrom = source.fileName;
        if (file.TryUpdate() != data::Status::kOk) ShowFileErrorNotice("Saving JCLimits");
      }
      // Keeps the list in memory equal to the choice, so the next preview starts from this file
      // without reloading the sources. The control's row is 1-based.
      list_[static_cast<std::size_t>(window().Ctl(sources_).selected - 1)].fileName = source.fileName;
    }
    Layout();
    bool opened = false;
    domain::ImportPreview p = domain::PreviewImportFile(source.fileName, source, opened);
    // good_ is not yet touched here, so a file that cannot be opened changes neither the lines nor
    // the buttons. The reason given by the import is shown if there is one.
    if (!opened) {
      ui::Message(p.refused.empty() ? "The import file " + source.fileName + " cannot be read." : p.refused,
                  "Import", MessageIcon::kExclamation);
      return;
    }
    good_ = std::move(p.good);
    State().errors = std::move(p.errors);
    if (!State().errors.empty()) {
      env().Beep();  // the warning sound before the list of the lines that cannot be imported
      State().proceed = true;
      BrowseErrQue();
      // Declining the error list gives up the whole file, not just the bad lines. Preview then
      // stays enabled, because good_ is empty when the buttons are reached.
      if (!State().proceed) good_.clear();
    }
    ShowPreview();
    if (good_.empty()) return;
    window().Enable(Id("?Import"));
    window().Disable(Id("?Preview"));
  }

  void Import() {
    if (RefuseReadOnly()) return;
    domain::AdjustmentOutcome o = domain::WriteImportedAdjustments(set_, good_);
    // On failure the good lines and the buttons stay as they are, so the user can try again
    // without a new preview.
    if (!o.ok()) {
      ui::Message(o.message, o.title.empty() ? "Import Failed" : o.title, MessageIcon::kExclamation);
      return;
    }
    // Counted before the lines are cleared, since the closing message needs the number.
    const std::size_t imported = good_.size();
    good_.clear();
    ShowPreview();
    window().Disable(Id("?Import"));
    window().Enable(Id("?Preview"));
    ui::Message("The import process has been completed: " + std::to_string(imported) +
                    (imported == 1 ? " adjustment was" : " adjustments were") +
                    " imported.|The transactions now appear in the Inventory Adjustments procedure "
                    "window,|and are ready for proof listing, editing and posting.",
                "Process Complete");
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  // A reference, so the caller's set must outlive the window. RunImport meets this because the
  // window runs and ends within that call.
  const domain::TicketFileSet& set_;
  std::vector<domain::ImportSource> list_;
  domain::ImportLines good_;
  // The map codes of the columns shown, in the order in which ShowPreview makes the cells.
  std::vector<char> columns_;
  MadeRows previewRows_;
  Rows sourceRows_;
  ListColumnAutoSizer sizer_{*this};
  RowLocator sourceLocator_{*this, RowLocator::Kind::kStep, "JCL:REPORTTITLE",
                            [this](std::size_t row, std::string_view) {
                              // The row is 0-based here, unlike the control's selection. A row
                              // past the end gives an empty value instead of reading outside the
                              // list.
                              return row < list_.size() ? core::Value(list_[row].name) : core::Value();
                            }};
  std::string countText_;
  int preview_ = 0, sources_ = 0;
};

// Shows the errors held in State() and leaves the user's answer there. It copies nothing: the rows
// are made from the shared list as they are drawn.
class ErrorList : public ui::WindowManager {
 public:
  ErrorList() : WindowManager("BrowseErrQue") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    if (OpenWindow("BrowseErrQue") != Level::kBenign) return Level::kFatal;
    rows_.Show(State().errors.size(), [](std::size_t at, std::vector<ui::ListCell>& cells) {
      const domain::ImportError e = State().errors[at];
      cells.resize(2);
      cells[0].text = std::to_string(e.line);
      cells[1].text = e.reason;
    });
    window().Ctl(Id("?ErrorList")).list = &rows_;
    if (!State().errors.empty()) window().Ctl(Id("?ErrorList")).selected = 1;
    return Level::kBenign;
  }
  Level Kill() override {
    if (HasWindow()) window().Ctl(Id("?ErrorList")).list = nullptr;
    return WindowManager::Kill();
  }
  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Proceed") || c == Id("?CANCEL")) {
      // Both buttons close the window and differ in this flag, which Preview reads once the window
      // is gone.
      State().proceed = c == Id("?Proceed");
      SetResponse(State().proceed ? ui::response::kCompleted : ui::response::kCancelled);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  MadeRows rows_;
};

// Edits a copy of pd::JCL and writes it to the file in Ok. A delete request is dealt with inside
// Init and opens no window of its own.
class SourceForm : public ui::WindowManager {
 public:
  SourceForm() : WindowManager("UpdateAdjustmentImport") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    // The copy keeps pd::JCL unchanged while the user types; Ok replaces it after a successful
    // save.
    rec_ = pd::JCL;
    if (request() == ui::request::kInsert) {
      rec_ = {};
      domain::PrimeImportSource(rec_);
    }
    if (request() == ui::request::kDelete) {
      // The second button, No, is the default. The read-only check comes after the answer, so a
      // user who declines is not bothered with it. A row that is already gone is passed over
      // without a notice.
      if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                      MessageIcon::kQuestion, "&Yes|&No", 2) == 1 &&
          !RefuseReadOnly()) {
        pd::JCLIMITSRecord row;
        data::FileManager file(pd::JCLIMITSSchema(), row);
        row.LimitID = rec_.LimitID;
        if (file.TryFetch("KeyLimitID") == data::Status::kOk && file.TryDelete() != data::Status::kOk) {
          ShowFileErrorNotice("Deleting JCLimits");
        }
        SetResponse(ui::response::kCompleted);
      }
      // Ends the procedure before a window is opened, whatever the answer was. Here this level is
      // the normal way out and not a sign of failure.
      return Level::kFatal;
    }
    State().fields = domain::ParseFieldMap(rec_.FieldMap.str(), false);
    if (OpenWindow("UpdateAdjustmentImport") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    list_ = Id("?FieldList");
    w.Ctl(list_).list = &rows_;
    AddCloseButton(Id("?CANCEL"), ui::response::kCancelled);
    // The history key: name, format, date format, header flag and file name of the source saved last.
    for (const char* c :
         {"?JCL:ReportTitle", "?JCL:PrintOrder", "?JCL:JobTo", "?JCL:Skip", "?JCL:NameFrom"}) {
      AddHistoryField(Id(c));
    }
    keys_.Arm(Id("?OK"));
    w.title = request() == ui::request::kInsert ? "Adding an Adjustment Import Source  (New)"
              : request() == ui::request::kChange
                  ? "Changing an Adjustment Import Source  (" + rec_.ReportTitle.str() + ")"
                  : "View Record";
    if (rec_.ReportTitle == kLockedSource) {
      w.Disable(Id("?Group1"));
      w.Disable(Id("?Group2"));
    }
    ShowFields();
    return Level::kBenign;
  }

  Level Kill() override {
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    return WindowManager::Kill();
  }

  void BindControls() override { BindRecordFields(window(), pd::JCLIMITSSchema(), &rec_); }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    // With an empty list there is no field to change; FieldDialog sees that the row is out of
    // range and adds a field instead.
    if (e.kind == ui::EventKind::kAlertKey && e.control == list_ && e.key == ui::key::kMouseLeft2) Field('C');
    return WindowManager::TakeFieldEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    auto& f = State().fields;
    const int sel = window().Ctl(list_).selected;
    const bool has = sel >= 1 && sel <= static_cast<int>(f.size());
    // With nothing selected, sel is 0 and this wraps to a huge number. Each use below therefore
    // stands behind has, and a new branch must do the same.
    const auto at = static_cast<std::size_t>(sel - 1);
    if (c == Id("?OK")) {
      Ok();
      return Level::kBenign;
    }
    if (c == Id("?JCL:PrintOrder")) {
      // The format decides whether the Length and Start Position columns exist, so the list is
      // rebuilt when it changes.
      ShowFields();
    } else if (c == Id("?LookupFile")) {
      ui::FileDialogRequest r;
      r.title = "Select a Filename";
      r.fileName = rec_.NameFrom.str();
      r.filters = ui::FileDialogRequest::ParseFilters("Text Files|*.txt;*.csv|All Files|*.*");
      if (auto chosen = ui::CurrentPrompter().FileDialog(r)) rec_.NameFrom = *chosen;
      window().Display();
    } else if (c == Id("?AddField")) {
      Field('I');
    } else if (c == Id("?ChangeField") && has) {
      Field('C');
    } else if (c == Id("?DeleteField") && has) {
      f.erase(f.begin() + static_cast<long>(at));
      ShowFields();
    } else if (c == Id("?MoveTop") && has && sel > 1) {
      // Moves one field to the front and keeps the order of the others: with A B C D and row 3
      // selected the result is C A B D.
      std::rotate(f.begin(), f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 1);
      Select(1);
    } else if (c == Id("?MoveUp") && has && sel > 1) {
      std::swap(f[at], f[at - 1]);
      Select(sel - 1);
    } else if (c == Id("?MoveDown") && has && sel < static_cast<int>(f.size())) {
      std::swap(f[at], f[at + 1]);
      Select(sel + 1);
    } else if (c == Id("?MoveBottom") && has && sel < static_cast<int>(f.size())) {
      // The reverse of the move to the top: with A B C D and row 2 selected the result is A C D B.
      std::rotate(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 1, f.end());
      Select(static_cast<int>(f.size()));
    }
    return WindowManager::TakeAccepted();
  }

 private:
  void Select(int row) {
    // The rows are rebuilt first, since ShowFields may adjust the selection itself; the row wanted
    // is set after that so that it holds.
    ShowFields();
    window().Ctl(list_).selected = row;
  }

  void Field(char action) {
    // The dialog takes no arguments, so the action, the row and the format must be in State()
    // before it opens. It edits State().fields directly, and the list is rebuilt when it returns.
    State().action = action;
    State().current = window().Ctl(list_).selected;
    State().fixed = rec_.PrintOrder == "F";
    UpdateAdjustmentImportItem();
    ShowFields();
    // The dialog appends a new field at the end, so the last row is selected.
    if (action == 'I') window().Ctl(list_).selected = static_cast<int>(State().fields.size());
  }

  void ShowFields() {
    ui::Window& w = window();
    rows_.rows.clear();
    // Start positions are 1-based and run on from the lengths: lengths 10, 5 and 8 start at 1, 11
    // and 16. Moving or deleting a field thus shifts the start of those after it.
    int position = 1;
    const bool fixed = rec_.PrintOrder == "F";
    for (std::size_t i = 0; i < State().fields.size(); ++i) {
      const domain::MapEntry& e = State().fields[i];
      ui::ListRow r;
      r.cells.resize(fixed ? 5 : 3);
      r.cells[0].text = std::to_string(i + 1);
      r.cells[1].text = ColumnName(i + 1);
      r.cells[2].text = std::string(domain::ImportFieldName(e.code));
      if (fixed) {
        r.cells[3].text = std::to_string(e.length);
        r.cells[4].text = std::to_string(position);
      }
      position += e.length;
      rows_.rows.push_back(std::move(r));
    }
    GreenBar(rows_.rows);
    const char* text = fixed ? "30R(2)|M~Field #~@n3@30L(2)|M~Column~@s2@120L(2)|M~Field "
                               "Contents~@s30@30R(2)|M~Length~@n3@40R(2)|M~"
                               "Start Position~@n3@"
                             : "30R(2)|M~Field #~@n3@30L(2)|M~Column~@s2@120L(2)|M~Field Contents~@s30@";
    if (auto f = ui::ListFormat::Parse(text)) w.Ctl(list_).format = *f;
    ui::Control& list = w.Ctl(list_);
    // After the last row is deleted the selection would point past the end, so it moves to the new
    // last row, or to 0 when none is left.
    if (list.selected > static_cast<int>(rows_.rows.size()))
      list.selected = static_cast<int>(rows_.rows.size());
    if (list.selected == 0 && !rows_.rows.empty()) list.selected = 1;
    w.Touch();
    w.Display();
  }

  void Ok() {
    // Brings what is still in the controls into rec_ before anything below reads it.
    window().UpdateAll();
    if (request() == ui::request::kView) {
      PostClose();
      return;
    }
    if (RefuseReadOnly()) return;
    rec_.FieldMap = domain::BuildFieldMap(State().fields);
    pd::JCLIMITSRecord row;
    data::FileManager file(pd::JCLIMITSSchema(), row);
    data::Status s;
    if (request() == ui::request::kInsert) {
      row = rec_;
      s = file.TryInsert();
      // Copies the number of the inserted row back, because pd::JCL is set from rec_ and
      // EditSource uses that number to select the new source.
      rec_.LimitID = row.LimitID;
    } else {
      // The stored row is fetched again and just the fields kept by this form are copied over it,
      // so its other fields keep their stored values.
      row.LimitID = rec_.LimitID;
      s = file.TryFetch("KeyLimitID");
      if (s == data::Status::kOk) {
        row.ReportTitle = rec_.ReportTitle;
        row.JobTo = rec_.JobTo;
        row.PrintOrder = rec_.PrintOrder;
        row.Skip = rec_.Skip;
        row.NameFrom = rec_.NameFrom;
        row.FieldMap = rec_.FieldMap;
        s = file.TryUpdate();
      }
    }
    // The form stays open after a failure with all entries in place, so the user can correct them
    // or cancel.
    if (s != data::Status::kOk) {
      ShowFileErrorNotice(request() == ui::request::kInsert ? "Adding JCLimits" : "Saving JCLimits");
      return;
    }
    pd::JCL = rec_;
    SetResponse(ui::response::kCompleted);
    SaveHistory();
    PostClose();
  }

  pd::JCLIMITSRecord rec_;
  Rows rows_;
  FormKeys keys_{*this};
  int list_ = 0;
};

// Adds or changes one entry of State().fields. The entry is written on OK, so a cancelled dialog
// leaves the fields as they were.
class FieldDialog : public ui::WindowManager {
 public:
  FieldDialog() : WindowManager("UpdateAdjustmentImportItem") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    ImportState& s = State();
    const bool change = s.action == 'C' && s.current >= 1 && s.current <= static_cast<int>(s.fields.size());
    if (change) {
      const domain::MapEntry& e = s.fields[static_cast<std::size_t>(s.current - 1)];
      field_ = std::string(domain::ImportFieldName(e.code));
      length_ = static_cast<std::uint8_t>(e.length);
    } else {
      // Turns a change without a valid row into an addition. TakeAccepted relies on this: it uses
      // the row number without testing it again when the action is C.
      s.action = 'I';
      field_ = "Unused";
      length_ = 0;
    }
    if (OpenWindow("UpdateAdjustmentImportItem") != Level::kBenign) return Level::kFatal;
    AddCloseButton(Id("?CANCEL"), ui::response::kCancelled);
    // Without fixed width the length is hidden but keeps its value, so changing such a field does
    // not lose a length set earlier.
    if (!s.fixed) {
      window().Hide(Id("?LengthPrompt"));
      window().Hide(Id("?FQ:Length"));
    }
    window().Display();
    return Level::kBenign;
  }
  void BindControls() override {
    window().Bind("FQ:Field", ui::BindVar(field_));
    window().Bind("FQ:Length", ui::BindVar(length_));
  }
  Level TakeAccepted() override {
    if (event().control == Id("?OK")) {
      window().UpdateAll();
      // The variable is unsigned, so the upper limit is the one that needs a test. The dialog
      // stays open with the length selected.
      if (length_ > domain::kMaxFieldLength) {
        ui::Message("The field length must be between 0 and 99.", "Field Length", MessageIcon::kExclamation);
        window().Select(Id("?FQ:Length"));
        return Level::kBenign;
      }
      ImportState& s = State();
      domain::MapEntry e{domain::ImportFieldCode(field_), length_};
      if (s.action == 'C') {
        s.fields[static_cast<std::size_t>(s.current - 1)] = e;
      } else if (s.fields.size() < domain::kMaxMapLength / 3) {
        s.fields.push_back(e);
      }
      SetResponse(ui::response::kCompleted);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  std::string field_;
  std::uint8_t length_ = 0;
};

}  // namespace

// The window is a temporary that lives until Run returns, so the set needs to last no longer than
// this call.
void RunImport(const domain::TicketFileSet& set) {
  ImportWindow(set).Run();
}

void ImportAdjustments() {
  RunImport(domain::FirstTicketSet());
}
void BrowseErrQue() {
  ErrorList().Run();
}
void UpdateAdjustmentImport() {
  SourceForm().Run();
}
void UpdateAdjustmentImportItem() {
  FieldDialog().Run();
}
PLRIN_PROCEDURE(ImportAdjustments);
PLRIN_PROCEDURE(BrowseErrQue);
PLRIN_PROCEDURE(UpdateAdjustmentImport);
PLRIN_PROCEDURE(UpdateAdjustmentImportItem);

}  // namespace plr::in
