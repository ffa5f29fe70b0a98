/*
 * Provides a parts list, an entry form and an in-place grid over one file. Each procedure makes
 * sure the window definitions are registered, then builds a window manager and runs it until it
 * closes. List and form work on the same thread-local record buffer, so the row the list has read
 * is the one the form shows. Field bindings point into that buffer, which ties a window to the
 * thread that built it. Every Init runs the base Init, opens its window and only then builds its
 * browse, which needs the window's controls.
 */
#include "platform/ui/tests/sample_module.h"

#include <memory>

#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/edit_in_place.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/window_manager.h"

namespace plr::ui::sample {

const data::FileSchema& SampleSchema() {
  // Built on the first call and kept for the life of the process, so references to it stay valid.
  // Code is unique regardless of case, so "nut" and "NUT" collide, while names may repeat.
  // RecordID is numbered automatically.
  static const data::FileSchema schema = data::SchemaBuilder<SampleRecord>("SAMPLE", "SAM")
                                             .Field("RecordID", &SampleRecord::RecordID)
                                             .Field("Code", &SampleRecord::Code)
                                             .Field("Name", &SampleRecord::Name)
                                             .Field("Qty", &SampleRecord::Qty)
                                             .Field("Active", &SampleRecord::Active)
                                             .Field("Kind", &SampleRecord::Kind)
                                             .Field("Notes", &SampleRecord::Notes)
                                             .Key("KeyCode", {"Code"}, data::KeyUnique | data::KeyNoCase)
                                             .Key("KeyName", {"Name"}, data::KeyNoCase)
                                             .Key("KeyRecordID", {"RecordID"}, data::KeyUnique)
                                             .AutoNumber("RecordID")
                                             .Initial("Active", core::Value(std::int64_t{1}))
                                             .Build();
  return schema;
}

SampleFiles& Files() {
  // One buffer and file manager per thread: a second thread can read and save the same part
  // without touching the first one's buffer. The reference must not be used after its thread ends.
  thread_local SampleFiles files;
  return files;
}

void RegisterSampleWindows() {
  // The initialiser of a static local runs once even when threads arrive together; later calls do
  // nothing.
  static const bool done = [] {
    ResourceRegistry::Instance().AddFile(std::string(PLR_UI_TEST_DIR) + "/sample.win");
    return true;
  }();
  (void)done;
}

namespace {

BindingPtr Field(const char* name) {
  return BindField(SampleSchema(), name, &Files().SAM);
}

void BindRecord(Window& w) {
  for (const char* f : {"Code", "Name", "Qty", "Active", "Kind", "Notes"}) {
    w.Bind(std::string("SAM:") + f, Field(f));
  }
}

// The parts list: inactive parts in green, an icon for the kind, the record count on request.
class PartsBrowse : public Browse {
 public:
  // count may be null, in which case no count text is made; otherwise the string must outlive the
  // use of this browse.
  PartsBrowse(WindowManager& wm, int list, RowSource& source, std::string* count)
      : Browse(wm, list, source), count_(count) {
    Window& w = wm.window();
    w.Ctl(list).iconTable = {"", "~checkoff.ico", "~checkon.ico"};
  }
  // The base call fills the cells first, then the extras are laid over them from the record in the
  // buffer. The cell numbers follow the order of the AddField calls: 1 is Name and 3 is Kind, so
  // four fields are required.
  void SetQueueRecord(ListRow& row) override {
    Browse::SetQueueRecord(row);
    const SampleRecord& r = Files().SAM;
    // Only the text colours change, so a background set for the row stays visible.
    if (r.Active == 0) {
      for (auto& cell : row.cells) {
        cell.colours.fg = 32768;
        cell.colours.selectedFg = 65280;
      }
    }
    // Kind "N" or blank takes icon 1, any other kind icon 2; "B" gives 2.
    row.cells[3].icon = r.Kind == "N" || r.Kind.IsBlank() ? 1 : 2;
    row.cells[1].tip = r.Notes.str();
  }
  void ResetFromFile() override {
    Browse::ResetFromFile();
    // Counting is skipped unless the option is on. The text reads "1 Record" for one and "0
    // Records" or "3 Records" otherwise.
    if (count_ && manager().env().Options().recordCounts) {
      const std::int64_t n = RecordCount();
      *count_ = std::to_string(n) + (n == 1 ? " Record" : " Records");
    }
  }
  void TakeDrop(const Event& e) override { drops.push_back(e.row); }
  std::vector<int> drops;

 private:
  std::string* count_;
};

class BrowseSampleWindow : public WindowManager {
 public:
  BrowseSampleWindow() : WindowManager("BrowseSample") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    // A failed base Init is passed on as it is, while a window that does not open is always fatal.
    if (OpenWindow("BrowseSample") != Level::kBenign) return Level::kFatal;
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<PartsBrowse>(*this, Id("?Browse:1"), source_, &recordCount_);
    // This order fixes the columns that PartsBrowse::SetQueueRecord addresses by number.
    for (const char* f : {"Code", "Name", "Qty", "Kind"}) browse_->AddField(Field(f));
    locator_.control = Id("?Locator");
    browse_->AddSortOrder("KeyCode", &locator_);
    browse_->AddSortOrder("KeyName");
    // The filter is a function, so it sees the current value of showInactive_; the reset field
    // below ties the list to changes of that value.
    browse_->SetFilter([this] { return std::string(showInactive_ ? "" : "SAM:Active = 1"); });
    browse_->AddResetField(BindVar(showInactive_));
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"), Id("?Select:2"));
    // The number 1 links the two calls: the browse asks for procedure 1, and the window runs
    // UpdateSample for it.
    browse_->SetAskProcedure(1);
    SetProcedure(1, UpdateSample);
    // With counts off the text stays empty, so its control is hidden.
    if (!env().Options().recordCounts) window().Hide(Id("?RecordCount"));
    return Level::kBenign;
  }
  void BindControls() override {
    window().Bind("LOC:ShowInactive", BindVar(showInactive_));
    window().Bind("LOC:RecordCount", BindVar(recordCount_));
  }
  Level TakeAccepted() override {
    // Typing into the locator entry moves the focus to the list.
    if (event().control == Id("?Locator")) window().Select(Id("?Browse:1"));
    return WindowManager::TakeAccepted();
  }
  Level TakeFieldEvent() override {
    if (event().control == Id("?Browse:1") && event().kind == EventKind::kAlertKey &&
        event().key == key::kMouseRight) {
      // Popup answers the chosen item's position, and 1 is Add. The event still goes on to the
      // base class afterwards.
      if (Popup("&Add|&Change|-|~Export") == 1) browse_->Ask(request::kInsert);
    }
    return WindowManager::TakeFieldEvent();
  }

 private:
  // Declaration order matters: the source is built on the view and the browse on the source, and
  // destruction runs the other way round.
  data::View view_{Files().SAMPLE};
  ViewRowSource source_{view_};
  IncrementalLocator locator_;
  std::unique_ptr<PartsBrowse> browse_;
  std::uint8_t showInactive_ = 0;
  std::string recordCount_;
};

class UpdateSampleWindow : public WindowManager {
 public:
  UpdateSampleWindow() : WindowManager("UpdateSample") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    SetPrimary(record_);
    if (OpenWindow("UpdateSample") != Level::kBenign) return Level::kFatal;
    AddHistoryField(Id("?SAM:Name"));
    switch (request()) {
      case request::kInsert:
        window().title = "Adding a Part";
        break;
      case request::kChange:
        // Reads the name from the buffer, so the caller must have fetched the part before asking
        // for a change.
        window().title = "Changing a Part  (" + Files().SAM.Name.str() + ")";
        break;
      case request::kView:
        window().title = "Viewing a Part";
        break;
      default:
        break;
    }
    // The code can be entered for a new part but not altered on an existing one.
    if (request() == request::kChange) window().Disable(Id("?SAM:Code"));
    return Level::kBenign;
  }
  void BindControls() override { BindRecord(window()); }
  // Starting values of a new part: active, and of kind "N".
  void PrimeFields() override {
    Files().SAM.Active = 1;
    Files().SAM.Kind = "N";
  }

 private:
  FileManagerRecord record_{Files().SAMPLE};
};

class EditSampleWindow : public WindowManager {
 public:
  EditSampleWindow() : WindowManager("EditSampleInPlace") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow("EditSampleInPlace") != Level::kBenign) return Level::kFatal;
    AddListClose(Id("?Close"));
    // A plain browse with no filter, so inactive parts are listed here as well.
    browse_ = std::make_unique<Browse>(*this, Id("?Browse:1"), source_);
    for (const char* f : {"Code", "Name", "Qty", "Kind"}) browse_->AddField(Field(f));
    browse_->AddSortOrder("KeyCode", &locator_);
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"));
    eip_ = std::make_unique<EditInPlace>(*this, *browse_, record_);
    auto code = std::make_unique<EditEntry>();
    code->field = Field("Code");
    code->picture = "@s10";
    code->upper = true;
    code->required = true;
    // Editor numbers count columns from 1 in the order of the AddField calls, so 1 is Code and 4
    // is Kind. The editor is moved in, so the pointer is empty afterwards.
    eip_->AddEditor(1, std::move(code));
    auto name = std::make_unique<EditEntry>();
    name->field = Field("Name");
    name->picture = "@s30";
    // Typed names get capitals: "pop rivet" is stored as "Pop Rivet".
    name->capitalise = true;
    name->required = true;
    eip_->AddEditor(2, std::move(name));
    auto qty = std::make_unique<EditEntry>();
    qty->field = Field("Qty");
    qty->picture = "@n-12.2";
    eip_->AddEditor(3, std::move(qty));
    auto kind = std::make_unique<EditDropList>();
    kind->field = Field("Kind");
    kind->items = {{"N", "N"}, {"B", "B"}, {"A", "A"}};
    eip_->AddEditor(4, std::move(kind));
    return Level::kBenign;
  }

 private:
  data::View view_{Files().SAMPLE};
  ViewRowSource source_{view_};
  StepLocator locator_;
  FileManagerRecord record_{Files().SAMPLE};
  std::unique_ptr<Browse> browse_;
  // Declared after browse_, which it was built on, so it is destroyed first.
  std::unique_ptr<EditInPlace> eip_;
};

}  // namespace

void BrowseSample() {
  // Repeated in each procedure so that any of them can be the first one called.
  RegisterSampleWindows();
  BrowseSampleWindow().Run();
}

void UpdateSample() {
  RegisterSampleWindows();
  UpdateSampleWindow().Run();
}

void EditSampleInPlace() {
  RegisterSampleWindows();
  EditSampleWindow().Run();
}

}  // namespace plr::ui::sample
