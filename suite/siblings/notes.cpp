// UPDATENOTES, BROWSENOTE and LIMITPRINTNOTES: the notes of any record of the suite.
#include <algorithm>
#include <memory>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/list_print.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/resources.h"

namespace plr::siblings {

namespace {

using plrdata::NOTE;

constexpr std::size_t kNoteLineWidth = 100;

// Binds a field by name to the shared NOTE buffer, so the form's controls and the list's columns
// show whichever note was read into it last.
ui::BindingPtr NoteField(const char* name) {
  return ui::BindField(plrdata::NOTESSchema(), name, &NOTE);
}

void ReadOnlyRefusal() {
  ui::Message(plrdata::ReadOnlyRefusalText(), plrdata::ReadOnlyRefusalTitle(), ui::MessageIcon::kInformation);
}

// The note text on one line (line breaks shown as blanks), for a list cell.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    // With the carriage return dropped, a CR LF pair shows as one blank instead of two.
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

// The note text cut into printed lines: at its own line breaks, and long lines at a blank near the
// line width (or at the width when there is none).
std::vector<std::string> PrintLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  auto flush = [&lines](std::string line) {
    // The width is counted in UTF-8 characters, not bytes, so a cut at the full width cannot split
    // a character.
    while (core::Utf8Length(line) > kNoteLineWidth) {
      std::string head(core::Utf8Prefix(line, kNoteLineWidth));
      std::size_t cut = head.find_last_of(' ');
      // A blank in the first half is passed over, as cutting there would leave a very short line.
      // With the last blank at 95 the line is cut at 95; with it at 30 the cut is at the full
      // width. The cut is never 0, so each pass shortens the line and the loop ends.
      if (cut == std::string::npos || cut < kNoteLineWidth / 2) cut = head.size();
      lines.push_back(core::Clip(line.substr(0, cut)));
      line = core::LeftJustify(line.substr(cut));
    }
    // An empty line is kept too, so blank lines between the paragraphs of a note are printed.
    lines.push_back(core::Clip(line));
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      flush(std::move(current));
      // A moved-from string has no specified contents; clearing it gives the next line a known
      // start.
      current.clear();
    } else {
      current += c;
    }
  }
  // The text after the last line break has no break of its own to push it. For an empty note this
  // adds one blank line, which the loop below removes, so the result can be empty.
  flush(std::move(current));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// --- the note form ---

class UpdateNotesWindow : public ui::WindowManager {
 public:
  // The owner is copied from the shared values when the window is built, so it must be set before
  // the call, and later changes to those values do not reach a new note.
  UpdateNotesWindow()
      : WindowManager("UpdateNotes"), file_(plrdata::JOBFIELD.str()), owner_(plrdata::REPORTFILTER.str()) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    SetPrimary(record_);
    if (OpenWindow("UpdateNotes") != ui::Level::kBenign) return ui::Level::kFatal;
    switch (request()) {
      case ui::request::kInsert:
        window().title = "Adding a Note";
        break;
      case ui::request::kChange:
        window().title = "Changing a Note";
        break;
      case ui::request::kView:
        window().title = "Viewing a Note";
        break;
      // Any other request, deleting among them, keeps the title the window was opened with.
      default:
        break;
    }
    return ui::Level::kBenign;
  }
  void BindControls() override {
    for (const char* f : {"Date", "Heading", "Note"}) window().Bind(std::string("NOTE:") + f, NoteField(f));
  }
  void PrimeFields() override {
    NOTE.Filename = file_;
    NOTE.EntityID = owner_;  // as much of the id as the field holds
    NOTE.Date = core::Today();
  }

 protected:
  // Answering false without calling the base class keeps a read-only user's change from being
  // written. A view request goes through, as there is nothing to refuse.
  bool SaveRecord() override {
    if (plrdata::INREADONLY != 0 && request() != ui::request::kView) {
      ReadOnlyRefusal();
      return false;
    }
    return WindowManager::SaveRecord();
  }

 private:
  std::string file_;
  std::string owner_;
  ui::FileManagerRecord record_{plrdata::Access.NOTES};
};

// --- the notes list ---

class NotesBrowse : public ui::Browse {
 public:
  using Browse::Browse;
  // Only adding and deleting are refused here. A change request still opens the form, so a
  // read-only user can read the whole note; SaveRecord of the form then refuses to save it.
  int Ask(int request) override {
    if (plrdata::INREADONLY != 0 && (request == ui::request::kInsert || request == ui::request::kDelete)) {
      ReadOnlyRefusal();
      return ui::response::kCancelled;
    }
    return Browse::Ask(request);
  }
};

class BrowseNoteWindow : public ui::WindowManager {
 public:
  // Splits REPORTFILTER by position, counted from 1. "ITEM100" padded with blanks to 15 characters
  // and followed by "Notes of Pump" gives the owner "ITEM100" and the title "Notes of Pump". The
  // caller must pad a short id, or the title's first characters are taken as part of it.
  BrowseNoteWindow() : WindowManager("BrowseNote") {
    file_ = plrdata::JOBFIELD.str();
    const std::string filter = plrdata::REPORTFILTER.str();
    owner_ = core::Clip(core::Sub(filter, 1, 15));
    title_ = core::Clip(core::LeftJustify(core::Sub(filter, 16, static_cast<long>(filter.size()))));
    // Assigning to the field's own type cuts the id just as storing it in a note does, so the
    // range below also finds the notes of an id longer than the field.
    ownerKey_ = owner_;
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    if (OpenWindow("BrowseNote") != ui::Level::kBenign) return ui::Level::kFatal;
    if (!title_.empty()) window().title = title_;
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<NotesBrowse>(*this, Id("?Browse:1"), source_);
    browse_->AddField(NoteField("Date"));
    browse_->AddField(NoteField("Heading"));
    browse_->AddField(
        std::make_shared<ui::FunctionBinding>([] { return core::Value(OneLine(NOTE.Note.str())); }, nullptr));
    // The record id settles the order of notes with the same date.
    browse_->AddSortOrder("+NOTE:Date,+NOTE:RecordID");
    browse_->AddRange("NOTE:Filename", ui::BindVar(file_));
    browse_->AddRange("NOTE:EntityID", ui::BindVar(ownerKey_));
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"));
    // Procedure 1 is the one set on the next line; the two numbers must agree for the list's
    // buttons to reach the form.
    browse_->SetAskProcedure(1);
    SetProcedure(1, [this] {
      // The note form takes its owner from the shared values.
      plrdata::JOBFIELD = file_;
      // The owner goes in without the title, because the form puts the whole of REPORTFILTER into
      // NOTE:EntityID.
      plrdata::REPORTFILTER = owner_;
      UPDATENOTES();
    });
    return ui::Level::kBenign;
  }

  ui::Level TakeAccepted() override {
    if (event().control == Id("?Print")) {
      plrdata::JOBFIELD = file_;
      plrdata::REPORTFILTER = owner_;
      // The print window leaves its own answer in GLOBALRESPONSE. Putting the old value back keeps
      // a cancelled print from being taken for the answer of this list.
      const int keep = plrdata::GLOBALRESPONSE;
      LIMITPRINTNOTES();
      plrdata::GLOBALRESPONSE = static_cast<std::uint8_t>(keep);
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  std::string file_;
  std::string owner_;
  decltype(plrdata::NOTESRecord::EntityID) ownerKey_;  // the owner as NOTE:EntityID holds it
  std::string title_;
  // The source is built on the view and the list on the source, so the order of these members
  // matters: they are built from the top down and destroyed from the bottom up.
  data::View view_{plrdata::Access.NOTES};
  ui::ViewRowSource source_{view_};
  std::unique_ptr<NotesBrowse> browse_;
};

// --- printing notes ---

class LimitPrintNotesWindow : public ui::WindowManager {
 public:
  LimitPrintNotesWindow()
      : WindowManager("LimitPrintNotes"),
        file_(plrdata::JOBFIELD.str()),
        owner_(plrdata::REPORTFILTER.str()) {
    // "T" prints the tagged notes and "A" all of them. Tagged is the starting choice whenever
    // something is tagged.
    which_ = plrdata::TAGQUE2.empty() ? "A" : "T";
    ownerText_ = "Notes of " + file_ + " " + owner_;
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    if (OpenWindow("LimitPrintNotes") != ui::Level::kBenign) return ui::Level::kFatal;
    AddCloseButton(Id("?Cancel"), ui::response::kCancelled);
    if (plrdata::TAGQUE2.empty()) window().Disable(Id("?Which:Tagged"));
    return ui::Level::kBenign;
  }
  void BindControls() override {
    window().Bind("LOC:Owner", ui::BindVar(ownerText_));
    window().Bind("LOC:Which", ui::BindVar(which_));
    window().Bind("LOC:FromDate", ui::BindVar(from_));
    window().Bind("LOC:ToDate", ui::BindVar(to_));
  }

  ui::Level TakeAccepted() override {
    if (event().control == Id("?Print")) {
      // Print reads the variables bound to the controls, so they are brought up to date first.
      Update();
      Print();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  // Checks the dates, collects the rows and prints them. The window closes with a completed
  // response only after a real print; every other way out leaves it open for another try.
  void Print() {
    // A date of 0 means no limit on that side, so the two are compared only when both are given.
    if (from_.value != 0 && to_.value != 0 && from_.value > to_.value) {
      ui::Message("The From date is later than the To date.", "Print Notes", ui::MessageIcon::kExclamation);
      window().Select(Id("?FromDate"));
      return;
    }
    detail::TextListing listing;
    listing.title = "Notes for " + file_ + " " + owner_;
    if (which_ == "T") listing.subtitle = "Tagged notes";
    if (from_.value != 0 || to_.value != 0) {
      if (!listing.subtitle.empty()) listing.subtitle += ", ";
      // With tagged notes and only a From date, the subtitle reads "Tagged notes, Dated", that
      // date, and "to any day".
      listing.subtitle += "Dated " + (from_.value ? core::FormatDate(from_, "@d1") : std::string("any day")) +
                          " to " + (to_.value ? core::FormatDate(to_, "@d1") : std::string("any day"));
    }
    listing.columns = {{"Date", 50, 'L'}, {"Heading", 90, 'L'}, {"Note", 330, 'L'}};
    // Collect has already told the user what went wrong.
    if (!Collect(listing.rows)) return;
    if (listing.rows.empty()) {
      ui::Message("There are no notes to print.", "Print Notes", ui::MessageIcon::kInformation);
      return;
    }
    std::string error;
    const PrintOutcome outcome =
        detail::PrintListing(listing, {listing.title, plrdata::GLO.PRINTPREVIEW != 0}, &error);
    if (outcome == PrintOutcome::kFailed) {
      ui::Message("The notes could not be printed.|" + error, "Print Notes", ui::MessageIcon::kExclamation);
      return;
    }
    if (outcome == PrintOutcome::kPrinted) {
      SetResponse(ui::response::kCompleted);
      PostClose();
    }
  }

  // Reads the owner's notes in date order; the notes buffer is given back as it was.
  bool Collect(std::vector<std::vector<std::string>>& rows) {
    // The view reads its rows into the shared NOTE buffer, which the notes list may be using. The
    // contents and the current row id are both saved, and both are put back after a failed read as
    // well.
    const plrdata::NOTESRecord keep = NOTE;
    const std::int64_t keepRow = plrdata::Access.NOTES.CurrentRowId();
    data::View view(plrdata::Access.NOTES);
    // The owner values pass through the field types first, so they are cut to the length the
    // stored notes have.
    view.Order("+NOTE:Date,+NOTE:RecordID")
        .RangeEquals("NOTE:Filename", core::Value(decltype(plrdata::NOTESRecord::Filename)(file_).str()))
        .RangeEquals("NOTE:EntityID", core::Value(decltype(plrdata::NOTESRecord::EntityID)(owner_).str()));
    bool ok = view.Open() == data::Status::kOk;
    data::Status s = data::Status::kOk;
    while (ok && (s = view.TryNext()) == data::Status::kOk) {
      if (which_ == "T" && std::find(plrdata::TAGQUE2.begin(), plrdata::TAGQUE2.end(),
                                     static_cast<std::int32_t>(NOTE.RecordID)) == plrdata::TAGQUE2.end()) {
        continue;
      }
      // An undated note holds 0: a From date leaves it out, while a To date alone lets it through.
      if (from_.value != 0 && NOTE.Date.value < from_.value) continue;
      if (to_.value != 0 && NOTE.Date.value > to_.value) continue;
      // An empty row separates two notes; there is none before the first.
      if (!rows.empty()) rows.push_back({});
      const auto lines = PrintLines(NOTE.Note.str());
      // The date and heading stand beside the first line of the text only. A note of three lines
      // gives three rows, the last two with blank first columns.
      rows.push_back({NOTE.Date.value ? core::FormatDate(NOTE.Date, "@d1") : std::string(),
                      NOTE.Heading.str(), lines.empty() ? std::string() : lines.front()});
      for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back({"", "", lines[i]});
    }
    // Any status but end of file means the reading broke off, and a partial list must not be
    // printed as if it were whole.
    if (ok && s != data::Status::kEndOfFile) ok = false;
    view.Close();
    NOTE = keep;
    plrdata::Access.NOTES.SetCurrentRowId(keepRow);
    if (!ok) ui::Message(data::LastError().Message(), "Print Notes", ui::MessageIcon::kExclamation);
    return ok;
  }

  std::string file_;
  std::string owner_;
  std::string ownerText_;
  std::string which_;
  core::Date from_;
  core::Date to_;
};

}  // namespace

// This and the two calls below build a window, whose constructor takes its input from the shared
// values, and run it until it closes.
void UPDATENOTES() {
  UpdateNotesWindow().Run();
}
void BROWSENOTE() {
  BrowseNoteWindow().Run();
}
void LIMITPRINTNOTES() {
  LimitPrintNotesWindow().Run();
}

}  // namespace plr::siblings
