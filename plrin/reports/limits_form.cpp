#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/core/value.h"
#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "platform/ui/binding.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/environment.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/job_search.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/text_case.h"
#include "plrin/report_frame/report_resources.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/limits_windows.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/siblings/plrmisc.h"

#include "plrin/domain/items/lookups.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/lookups_more.h"
#include "suite/siblings/plrap.h"
#include "suite/siblings/plrar.h"
#include "suite/siblings/plrgl.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

// The form's record: deleting a set takes its list rows and favourites in the same transaction,
// under the lock rule.
class LimitSetRecord : public ui::FileManagerRecord {
 public:
  LimitSetRecord() : FileManagerRecord(pd::Access.POLIMITS) {}
  Result Insert(std::string* error) override { return Staged(FileManagerRecord::Insert(error)); }
  Result Update(std::string* error) override { return Staged(FileManagerRecord::Update(error)); }
  LimitsFormExtension* extension = nullptr;
  siblings::LimitListStage* lists = nullptr;
  Result Delete(std::string* error) override {
    const LimitResult r = DeleteLimitSet(pd::POL.LimitID, pd::USERID.str());
    switch (r.outcome) {
      case LimitOutcome::kOk:
        return Result::kOk;
      case LimitOutcome::kNotFound:
        return Result::kGone;
      case LimitOutcome::kBusy:
        if (error) *error = r.message;
        return Result::kBusy;
      case LimitOutcome::kLocked:
        if (error)
          *error = "This report is locked and can only be modified or deleted by user " + r.owner + ".";
        return Result::kError;
      case LimitOutcome::kFailed:
        break;
    }
    if (error) *error = r.message;
    return Result::kError;
  }

 private:
  // The set is written: the list rows staged by the list editors and the family's own staged rows
  // follow it. Their failure is said; the set stays.
  Result Staged(Result r) {
    if (r != Result::kOk) return r;
    std::string why;
    if (lists != nullptr && !lists->Write(pd::POL.LimitID, &why)) {
      ui::Message("The report limits were saved, but their lists could not be.|" + why, "Save",
                  ui::MessageIcon::kExclamation, "&OK");
      return r;
    }
    if (extension != nullptr && !extension->Written(pd::POL.LimitID, &why)) {
      ui::Message("The report limits were saved, but their lists could not be.|" + why, "Save",
                  ui::MessageIcon::kExclamation, "&OK");
    }
    return r;
  }
};

// A drop list or combo over a file that leaves the file's row buffer as it found it: loading the
// items and choosing one pass through that buffer, in which other code of the thread may hold a row.
template <class Base, class Record>
class KeptBufferDrop : public Base {
 public:
  KeptBufferDrop(ui::WindowManager& manager, int control, ui::RowSource& source, Record& buffer)
      : Base(manager, control, source), buffer_(buffer) {}
  int control() const { return this->control_; }
  void ResetQueue() override {
    const Record kept = buffer_;
    Base::ResetQueue();
    buffer_ = kept;
  }
  void TakeNewSelection(int item) override {
    const Record kept = buffer_;
    Base::TakeNewSelection(item);
    buffer_ = kept;
  }

 private:
  Record& buffer_;
};

using OwnerDrop = KeptBufferDrop<ui::FileDrop, pd::USERFILERecord>;
using CategoryCombo = KeptBufferDrop<ui::FileDropCombo, pd::DROPLISTRecord>;

class LimitsForm : public ui::WindowManager {
 public:
  LimitsForm(const ReportFamily& family, const LimitsFormLayout& layout,
             LimitsFormExtension* extension = nullptr)
      : WindowManager(family.formProcedure),
        family_(family),
        layout_(layout),
        extension_(extension),
        splitValues_(layout.splits.size()),
        numberValues_(layout.numbers.size()),
        names_(layout.lookups.size()) {
    record_.extension = extension;
    record_.lists = &lists_;
  }

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterReportWindows();
    SetPrimary(record_);
    if (OpenWindow(family_.formWindow) != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    SetHelpTopic(family_.formHelp);
    SetOkControl(Id("?OK"));
    SetCancelControl(Id("?Cancel"));
    if (family_.prepare && request() != ui::request::kInsert) family_.prepare(pd::POL);
    if (pd::POL.Orientation.IsBlank()) pd::POL.Orientation = "P";
    if (family_.owned && pd::POL.UserID.IsBlank()) pd::POL.UserID = pd::USERID;
    switch (request()) {
      case ui::request::kView:
        w.title = "View Record";
        break;
      case ui::request::kInsert:
        w.title = family_.addingCaption + "  (New)";
        break;
      case ui::request::kChange:
        w.title = family_.changingCaption + "  (" + core::Clip(pd::POL.ReportTitle.str()) + ")";
        break;
      default:
        w.title = "  (" + core::Clip(pd::POL.ReportTitle.str()) + ")";
        break;
    }
    lockedOut_ = LockedForUser(pd::POL, pd::USERID.str());
    if (lockedOut_ || request() == ui::request::kView) DisableBody();
    SetUpHistory();
    for (const LookupField& l : layout_.lookups) w.Alert(Id(l.control), ui::key::kF2);
    w.Alert(ui::key::kF10);
    SetUpDateFields();
    SetUpFollowers();
    titleCase_.Add(Id(kTitle), "ReportTitle");
    SetUpDrops();
    LoadSplits();
    LoadNumbers();
    if (extension_) extension_->Opened(w, !lockedOut_ && request() != ui::request::kView);
    w.Display();
    if (owner_) owner_->Reset(true);
    for (auto& c : categories_) c->Reset(true);
    EnableRanges();
    SetPeriodBounds();
    RefreshNames();
    if (layout_.opened) layout_.opened(w);
    FollowEntries();
    // Enter and the arrow keys move between the fields (never onto OK); the right mouse button on an
    // entry offers Copy, Cut and Paste.
    keys_.Arm(Id("?OK"));
    // A double click on a header divider of a list of the form fits the column.
    for (const ui::Control& c : w.controls()) {
      if (c.kind == ui::ControlKind::kList) sizer_.AddListBox(c.id);
    }
    return Level::kBenign;
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kF10) {
      window().Post(ui::EventKind::kAccepted, Id("?OK"));
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level Kill() override {
    if (extension_ && HasWindow()) extension_->Closing(window());
    // The set Save and Print wrote during an insert goes with the insert when it is not completed,
    // however the user left (Cancel, Esc, the window's close box): the window manager has asked
    // the one confirmation the user's option wants.
    if (insertedHere_ && response() != ui::response::kCompleted) {
      DeleteLimitSet(insertedId_, pd::USERID.str());
    }
    return WindowManager::Kill();
  }

  void BindControls() override {
    for (const ui::Control& c : window().controls()) {
      if (c.use.rfind("POL:", 0) == 0) {
        window().BindControl(c.id, ui::BindField(pd::POLIMITSSchema(), c.use, &pd::POL));
      }
    }
    for (std::size_t i = 0; i < layout_.splits.size(); ++i) {
      window().BindControl(Id(layout_.splits[i].control), ui::BindVar(splitValues_[i]));
    }
    for (std::size_t i = 0; i < layout_.numbers.size(); ++i) {
      window().BindControl(Id(layout_.numbers[i].control), ui::BindVar(numberValues_[i]));
    }
    for (std::size_t i = 0; i < layout_.lookups.size(); ++i) {
      if (const int name = NameControl(layout_.lookups[i]); name != 0)
        window().BindControl(name, ui::BindVar(names_[i]));
    }
  }

  void PrimeFields() override {
    pd::POL.Report = family_.key;
    if (family_.owned) pd::POL.UserID = pd::USERID;
    pd::POL.Orientation = "P";
    if (family_.defaults) family_.defaults(pd::POL);
    if (layout_.defaults) layout_.defaults(pd::POL);
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?OK")) {
      // Another user's locked set: OK closes without writing.
      if (lockedOut_) {
        SetResponse(ui::response::kCancelled);
        PostClose();
        return Level::kBenign;
      }
      if (!StoreNumbers() || !Valid()) return Level::kNotify;
      pd::POL.ModifyDate = core::Today();
      StoreSplits();
      return WindowManager::TakeAccepted();
    }
    if (c == Id("?SavePrint")) {
      SaveAndPrint();
      return Level::kBenign;
    }
    if (c == Id("?LoadDefaults")) {
      LoadDefaults();
      return Level::kBenign;
    }
    if (TakeCalendarButton(c)) return Level::kBenign;
    for (const NumberTextField& f : layout_.numbers) {
      if (c == Id(f.control) && !window().acceptAll && !NumberShown(f)) return Level::kNotify;
    }
    if (TakeListButton(c)) return Level::kBenign;
    if (extension_ && extension_->Accepted(window(), c)) {
      FollowEntries();
      return Level::kBenign;
    }
    for (const RangeGroup& g : layout_.ranges) {
      if (c == Id(g.check)) EnableRanges();
    }
    for (std::size_t i = 0; i < layout_.lookups.size(); ++i) {
      const LookupField& l = layout_.lookups[i];
      const int button = window().Find(std::string("?Lookup:") + (l.control + 1));
      if (button != 0 && c == button) {
        window().Update(Id(l.control));
        Lookup(l);
        RefreshName(i);
        return Level::kBenign;
      }
      if (c != Id(l.control) || window().acceptAll) continue;
      window().Update(c);
      if (Is(l, "JCHEADER") && !SearchJobEntry(c, l.searchBlank)) {
        RefreshName(i);
        return Level::kNotify;
      }
      const core::Value value = window().Value(c);
      if (IsChecked(l) && !IsEmptyValue(value) && !Describe(l, value) && !Lookup(l)) {
        RefreshName(i);
        window().Select(c);
        return Level::kNotify;
      }
      RefreshName(i);
    }
    if (!window().acceptAll) {
      if (layout_.accepted) layout_.accepted(window(), window().Ctl(c).equate);
      FollowEntries();
    }
    return WindowManager::TakeAccepted();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (TakeDateKey(e)) return Level::kBenign;
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kF2) {
      for (std::size_t i = 0; i < layout_.lookups.size(); ++i) {
        if (e.control == Id(layout_.lookups[i].control)) {
          window().Update(e.control);
          Lookup(layout_.lookups[i]);
          RefreshName(i);
          return Level::kBenign;
        }
      }
    }
    return WindowManager::TakeFieldEvent();
  }

  Level TakeSelected() override {
    const int c = event().control;
    // The drop list the category boxes offer, for whatever adds a value to it.
    for (const auto& combo : categories_) {
      if (c == combo->control()) pd::REPORTFILTER = kCategoryList;
    }
    for (const RangeGroup& g : layout_.ranges) {
      if (*g.to == '\0' || !g.toTakesFrom || c != Id(g.to)) continue;
      ui::Window& w = window();
      w.Update(Id(g.from));
      if (IsEmptyValue(w.Value(c))) {
        w.SetValue(c, w.Value(Id(g.from)));
        RefreshNameOf(c);
      }
    }
    return WindowManager::TakeSelected();
  }

  // A spin box whose value the arrows changed shows the description of its new value.
  Level TakeNewSelection() override {
    const int c = event().control;
    if (window().Ctl(c).kind == ui::ControlKind::kSpin) {
      window().Update(c);
      RefreshNameOf(c);
    }
    return WindowManager::TakeNewSelection();
  }

 private:
  static constexpr const char* kTitle = "?POL:ReportTitle";

  // A blank text, or a number or date of 0.
  static bool IsEmptyValue(const core::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (const auto* text = std::get_if<std::string>(&v)) return core::Clip(*text).empty();
    return core::CompareValues(v, core::Value(std::int64_t{0})) == 0;
  }
  static constexpr const char* kCategoryList = "INM Category";

  // The owner drop list lists the users by id; the category combos list the values of the item
  // category drop list in key order and take a value typed as it stands. Each is set up when the
  // family's window has it as a drop list or combo.
  void SetUpDrops() {
    ui::Window& w = window();
    if (const int id = w.Find("?POL:UserID"); id != 0 && w.Ctl(id).kind == ui::ControlKind::kDropList) {
      const auto& s = pd::USERFILESchema();
      userView_ = std::make_unique<data::View>(pd::Access.USERFILE);
      userSource_ = std::make_unique<ui::ViewRowSource>(*userView_);
      owner_ = std::make_unique<OwnerDrop>(*this, id, *userSource_, pd::USR);
      owner_->SetOrder("KeyUserID");
      owner_->AddField(ui::BindField(s, "UserID", &pd::USR));
      owner_->SetTarget(ui::BindField(pd::POLIMITSSchema(), "UserID", &pd::POL),
                        ui::BindField(s, "UserID", &pd::USR));
    }
    const auto& s = pd::DROPLISTSchema();
    for (const char* field : {"CatFrom", "CatTo"}) {
      const int id = w.Find(std::string("?POL:") + field);
      if (id == 0 || w.Ctl(id).kind != ui::ControlKind::kCombo) continue;
      auto& view = categoryViews_.emplace_back(std::make_unique<data::View>(pd::Access.DROPLIST));
      auto& source = categorySources_.emplace_back(std::make_unique<ui::ViewRowSource>(*view));
      auto& combo = categories_.emplace_back(std::make_unique<CategoryCombo>(*this, id, *source, pd::DPL));
      combo->SetOrder("KeyFieldValue");
      combo->AddRange("DPL:FieldName",
                      std::make_shared<ui::ValueBinding>(core::Value(std::string(kCategoryList))));
      combo->AddField(ui::BindField(s, "StringVal", &pd::DPL));
      combo->SetTarget(ui::BindField(pd::POLIMITSSchema(), field, &pd::POL),
                       ui::BindField(s, "StringVal", &pd::DPL));
    }
  }

  static bool Is(const LookupField& l, std::string_view file) { return std::string_view(l.file) == file; }
  // A fiscal period is taken as typed; every other id is checked when its entry is accepted.
  static bool IsChecked(const LookupField& l) { return !Is(l, "GLFISCAL"); }

  // A value read as a whole number: a number as it stands, a text of digits as its number, anything
  // else as 0.
  static std::uint64_t NumberOf(const core::Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
    const std::string text = core::Clip(core::ValueToString(v));
    std::uint64_t n = 0;
    for (const char ch : text) {
      if (ch < '0' || ch > '9' || n > 0xFFFFFFFFu) return 0;
      n = n * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return n;
  }

  // The description or name of the id in the file; none when the id is empty or not on file. Read
  // through record buffers of its own, so that no buffer of the thread changes.
  static std::optional<std::string> Describe(const LookupField& l, const core::Value& value) {
    if (IsEmptyValue(value)) return std::nullopt;
    const std::string text = core::Clip(core::ValueToString(value));
    if (Is(l, "JCHEADER")) return domain::JobDescription(text);
    if (Is(l, "INMASTER")) return domain::ItemDescription(text);
    if (Is(l, "INLOC")) return domain::LocationDescription(text);
    const std::uint64_t n = NumberOf(value);
    if (n == 0 || n > 0xFFFFFFFFu) return std::nullopt;
    if (Is(l, "APVENDOR")) {
      pd::APVENDORRecord r;
      data::FileManager f(pd::APVENDORSchema(), r);
      r.VendorID = static_cast<std::uint32_t>(n);
      if (f.TryFetch("KeyVendorID") != data::Status::kOk) return std::nullopt;
      return core::Clip(r.VendorName.str());
    }
    if (Is(l, "ARCUST")) {
      pd::ARCUSTRecord r;
      data::FileManager f(pd::ARCUSTSchema(), r);
      r.CustomerID = static_cast<std::uint32_t>(n);
      if (f.TryFetch("KeyCustomerID") != data::Status::kOk) return std::nullopt;
      return core::Clip(r.CustomerName.str());
    }
    if (Is(l, "GLFISCAL")) {
      if (n > 0xFFFF) return std::nullopt;
      pd::GLFISCALRecord r;
      data::FileManager f(pd::GLFISCALSchema(), r);
      r.FiscalPeriod = static_cast<std::uint16_t>(n);
      if (f.TryFetch("KeyFiscalPeriodDown") != data::Status::kOk) return std::nullopt;
      return core::Clip(r.Description.str());
    }
    return std::nullopt;
  }

  // ---- job search by name (job entries of the serial and bill of materials forms) ----
  // A typed text that is no job id: the shared job search by name (ids beginning with the text,
  // else names containing it) puts a single candidate, or the one chosen among several, into the
  // entry; a cancelled choice returns the focus to the entry (false). With no candidate the text
  // stays for the job check. A text that is not a stored job is then padded with "0" up to the
  // length of a job id (JOBIDLEN); a stored job id stays as it is. A blank entry searches every job
  // when `searchBlank`, and nothing otherwise.
  bool SearchJobEntry(int control, bool searchBlank) {
    std::string text = core::Clip(core::ValueToString(window().Value(control)));
    if ((text.empty() && !searchBlank) || (!text.empty() && domain::JobDescription(text))) return true;
    if (const std::optional<std::string> chosen = SearchJobByName(text, true, searchBlank)) {
      if (chosen->empty()) {
        window().SetValue(control, core::Value(std::string()));
        window().Select(control);
        return false;
      }
      text = *chosen;
    }
    if (!domain::JobDescription(text) && pd::JOBIDLEN > 0 &&
        text.size() < static_cast<std::size_t>(pd::JOBIDLEN)) {
      text.append(static_cast<std::size_t>(pd::JOBIDLEN) - text.size(), '0');
    }
    window().SetValue(control, core::Value(text));
    return true;
  }
  // ---- end of job search by name ----

  // The text beside a lookup entry: the one the layout names, else "?Name:" + the entry's equate
  // without its "?" when the window has it; 0 none.
  int NameControl(const LookupField& l) {
    if (*l.name != '\0') return Id(l.name);
    return window().Find(std::string("?Name:") + (l.control + 1));
  }

  // The text beside a lookup entry follows the id now in the entry.
  void RefreshName(std::size_t i) {
    const LookupField& l = layout_.lookups[i];
    const int name = NameControl(l);
    if (name == 0) return;
    names_[i] = Describe(l, window().Value(Id(l.control))).value_or("");
    window().Display(name);
  }

  // Every control that edits a field of the set (or a split or number field) keeps its last saved
  // value for the history key: entries, check boxes, options, drop lists, combos and spins alike.
  void SetUpHistory() {
    for (const char* f : layout_.historyFields) AddHistoryField(Id(f));
    for (const SplitField& f : layout_.splits) AddHistoryField(Id(f.control));
    for (const NumberTextField& f : layout_.numbers) AddHistoryField(Id(f.control));
    for (const ui::Control& c : window().controls()) {
      if (c.use.rfind("POL:", 0) != 0) continue;
      switch (c.kind) {
        case ui::ControlKind::kEntry:
        case ui::ControlKind::kText:
        case ui::ControlKind::kCheck:
        case ui::ControlKind::kOption:
        case ui::ControlKind::kDropList:
        case ui::ControlKind::kCombo:
        case ui::ControlKind::kSpin:
          AddHistoryField(c.id);
          break;
        default:
          break;
      }
    }
  }
  void RefreshNameOf(int control) {
    for (std::size_t i = 0; i < layout_.lookups.size(); ++i) {
      if (Id(layout_.lookups[i].control) == control) RefreshName(i);
    }
  }
  void RefreshNames() {
    for (std::size_t i = 0; i < layout_.lookups.size(); ++i) RefreshName(i);
  }

  // The spin boxes of fiscal periods run from the period of the first stored record of GLFISCAL to
  // that of the last.
  void SetPeriodBounds() {
    std::vector<int> spins;
    for (const LookupField& l : layout_.lookups) {
      if (Is(l, "GLFISCAL") && window().Ctl(Id(l.control)).kind == ui::ControlKind::kSpin)
        spins.push_back(Id(l.control));
    }
    if (spins.empty()) return;
    pd::GLFISCALRecord period;
    data::FileManager periods(pd::GLFISCALSchema(), period);
    periods.SetFileOrder();
    if (periods.TryNext() != data::Status::kOk) return;
    const long first = period.FiscalPeriod;
    long last = first;
    while (periods.TryNext() == data::Status::kOk) last = period.FiscalPeriod;
    for (const int c : spins) {
      window().Ctl(c).rangeLow = first;
      window().Ctl(c).rangeHigh = last;
    }
  }

  // Runs the file's lookup at the field's value; a chosen row's id goes into the field (a customer
  // as its digits when the field is a text). A view-only form opens no lookup.
  bool Lookup(const LookupField& l) {
    if (lockedOut_ || request() == ui::request::kView) return false;
    const int c = Id(l.control);
    const core::Value current = window().Value(c);
    const std::string value = core::Clip(core::ValueToString(current));
    const std::uint64_t number = NumberOf(current);
    const auto id32 = static_cast<std::uint32_t>(number > 0xFFFFFFFFu ? 0 : number);
    Update();
    const pd::POLIMITSRecord kept = pd::POL;
    std::function<core::Value()> chosenValue;
    if (Is(l, "JCHEADER")) {
      pd::JCH = {};
      pd::JCH.JobID = value;
      pd::GLOBALREQUEST = ui::request::kSelect;
      siblings::BROWSEJCHEADER();
      chosenValue = [] { return core::Value(pd::JCH.JobID.str()); };
    } else if (Is(l, "INMASTER")) {
      pd::INM = {};
      pd::INM.ItemID = value;
      pd::GLOBALREQUEST = ui::request::kSelect;
      CallProcedure("BrowseINMaster");
      chosenValue = [] { return core::Value(pd::INM.ItemID.str()); };
    } else if (Is(l, "INLOC")) {
      pd::INL = {};
      pd::INL.LocationID = value;
      pd::GLOBALREQUEST = ui::request::kSelect;
      CallProcedure("BrowseINLoc");
      chosenValue = [] { return core::Value(pd::INL.LocationID.str()); };
    } else if (Is(l, "APVENDOR")) {
      pd::APV = {};
      pd::APV.VendorID = id32;
      pd::GLOBALREQUEST = ui::request::kSelect;
      siblings::BROWSEAPVENDOR();
      chosenValue = [] { return core::Value(std::int64_t{pd::APV.VendorID}); };
    } else if (Is(l, "ARCUST")) {
      pd::ARC = {};
      pd::ARC.CustomerID = id32;
      pd::GLOBALREQUEST = ui::request::kSelect;
      siblings::BROWSEARCUST();
      const bool text = std::holds_alternative<std::string>(current);
      chosenValue = [text] {
        return text ? core::Value(std::to_string(pd::ARC.CustomerID))
                    : core::Value(std::int64_t{pd::ARC.CustomerID});
      };
    } else if (Is(l, "GLFISCAL")) {
      pd::GLF = {};
      pd::GLF.FiscalPeriod = static_cast<std::uint16_t>(id32 & 0xFFFFu);
      pd::GLOBALREQUEST = ui::request::kSelect;
      siblings::BROWSEGLFISCAL();
      chosenValue = [] { return core::Value(std::int64_t{pd::GLF.FiscalPeriod}); };
    } else {
      return false;
    }
    const bool chosen = pd::GLOBALRESPONSE == ui::response::kCompleted;
    pd::POL = kept;
    if (chosen) window().SetValue(c, chosenValue());
    window().Display();
    return chosen;
  }

  // The body of the form (the group "?Limits") and Load Defaults are disabled: a view, or another
  // user's locked set. The controls the family keeps usable in a locked set stay enabled.
  void DisableBody() {
    ui::Window& w = window();
    w.Disable(Id("?LoadDefaults"));
    const int body = Id("?Limits");
    if (request() == ui::request::kView || layout_.keptInLockedSet.empty()) {
      w.Disable(body);
      return;
    }
    for (const ui::Control& c : w.controls()) {
      if (c.parent != body) continue;
      bool kept = false;
      for (const char* e : layout_.keptInLockedSet) kept = kept || c.id == w.Find(e);
      if (!kept) w.Disable(c.id);
    }
  }

  void EnableRanges() {
    ui::Window& w = window();
    for (const RangeGroup& g : layout_.ranges) {
      w.Update(Id(g.check));
      const std::string checked = core::Clip(core::ValueToString(w.Value(Id(g.check))));
      const bool editable = !lockedOut_ && request() != ui::request::kView;
      const bool option = *g.list != '\0';
      const bool range = option ? checked == "1" : checked != "0" && !checked.empty();
      const bool on = editable && range;
      for (const char* e : {g.from, g.to}) {
        if (*e == '\0') continue;
        on ? w.Enable(Id(e)) : w.Disable(Id(e));
        if (!g.hide) continue;
        const std::string equate(e + 1);
        for (const std::string& shown :
             {std::string(e), "?Prompt:" + equate, "?Lookup:" + equate, "?Name:" + equate}) {
          if (const int id = w.Find(shown); id != 0) range ? w.Unhide(id) : w.Hide(id);
        }
      }
      if (option) {
        editable&& checked == "2" ? w.Enable(Id(g.list)) : w.Disable(Id(g.list));
        if (g.hide) checked == "2" ? w.Unhide(Id(g.list)) : w.Hide(Id(g.list));
      }
    }
    FollowEntries();
  }

  void LoadDefaults() {
    if (ui::Message("Are you sure you want to replace the displayed|limits with default limits?",
                    "Confirm Loading Default Limits", family_.loadDefaultsIcon, "&Yes|&No") != 1) {
      return;
    }
    const std::uint32_t id = pd::POL.LimitID;
    const auto title = pd::POL.ReportTitle;
    pd::POL = {};
    pd::POL.LimitID = id;
    pd::POL.ReportTitle = title;
    pd::POL.Report = family_.key;
    if (family_.owned) pd::POL.UserID = pd::USERID;
    if (family_.defaults) family_.defaults(pd::POL);
    if (layout_.defaults) layout_.defaults(pd::POL);
    for (auto& v : splitValues_) v = "";
    for (auto& v : numberValues_) v = core::Decimal();
    if (extension_) extension_->DefaultsLoaded(window());
    window().Display();
    EnableRanges();
    RefreshNames();
    if (layout_.opened) layout_.opened(window());
    FollowEntries();
  }

  // A changed set shows its split fields joined; a new one starts them blank.
  void LoadSplits() {
    for (std::size_t i = 0; i < layout_.splits.size(); ++i) {
      const SplitField& f = layout_.splits[i];
      if (request() == ui::request::kInsert) {
        splitValues_[i] = "";
        continue;
      }
      std::string first = (pd::POL.*f.first).str();
      first.resize(10, ' ');
      splitValues_[i] = core::Clip(first + (pd::POL.*f.second).str());
    }
  }

  // The number entries show the numbers their texts hold (a text that is no number shows 0).
  void LoadNumbers() {
    for (std::size_t i = 0; i < layout_.numbers.size(); ++i) {
      const auto read = core::Decimal::Parse(core::Clip((pd::POL.*layout_.numbers[i].field).str()));
      numberValues_[i] = read.value_or(core::Decimal());
    }
  }

  // The number entry's value read from the window; false (the refusal said, the focus on the entry)
  // when it is no number or below 0.
  bool NumberShown(const NumberTextField& f) {
    const int c = Id(f.control);
    const bool read = window().Update(c);
    const auto i = static_cast<std::size_t>(&f - layout_.numbers.data());
    if (read && !numberValues_[i].IsNegative()) return true;
    ui::Message(f.refusal, family_.formCaption, ui::MessageIcon::kExclamation, "&OK");
    window().Select(c);
    return false;
  }

  // The number entries as shown go into their texts; false when one is refused.
  bool StoreNumbers() {
    if (lockedOut_ || request() == ui::request::kView) return true;
    for (std::size_t i = 0; i < layout_.numbers.size(); ++i) {
      if (!NumberShown(layout_.numbers[i])) return false;
      pd::POL.*layout_.numbers[i].field = numberValues_[i].ToText();
    }
    return true;
  }

  // The split entries as shown go into their halves (the first 20 characters).
  void StoreSplits() {
    for (std::size_t i = 0; i < layout_.splits.size(); ++i) {
      const SplitField& f = layout_.splits[i];
      window().Update(Id(f.control));
      std::string v = splitValues_[i].str();
      v.resize(20, ' ');
      pd::POL.*f.first = v.substr(0, 10);
      pd::POL.*f.second = v.substr(10, 10);
    }
  }

  // The family's check of the values shown; a refusal is said and nothing is written.
  bool Valid() {
    if (!family_.validate) return true;
    Update();
    const std::string refusal = family_.validate(pd::POL);
    if (refusal.empty()) return true;
    ui::Message(refusal, family_.formCaption, ui::MessageIcon::kExclamation, "&OK");
    return false;
  }

  // Writes the set (unless it is another user's locked set) and prints it; a failed write prints
  // nothing. The form stays open.
  void SaveAndPrint() {
    Update();
    // The range shown is the range stored and printed, as with OK.
    StoreSplits();
    if (!lockedOut_ && request() != ui::request::kView) {
      if (!StoreNumbers() || !Valid()) return;
      std::string error;
      ui::FormFile::Result r;
      if (request() == ui::request::kInsert && !insertedHere_) {
        r = record_.Insert(&error);
        if (r == ui::FormFile::Result::kOk) {
          // The set exists now: OK writes the change, Cancel removes it again.
          insertedHere_ = true;
          insertedId_ = pd::POL.LimitID;
          SetRequest(ui::request::kChange);
        }
      } else {
        r = record_.Update(&error);
      }
      if (r != ui::FormFile::Result::kOk) {
        ui::Message("The report limits could not be saved, so nothing was printed.|" + error,
                    "Save and Print", ui::MessageIcon::kExclamation, "&OK");
        return;
      }
      record_.TakeSnapshot();
    }
    const pd::POLIMITSRecord kept = pd::POL;
    pd::REPORTFILTER = std::to_string(kept.LimitID);
    family_.report(pd::GLO.PRINTPREVIEW != 0);
    pd::POL = kept;
    if (!lockedOut_ && request() != ui::request::kView) record_.Reload();
    window().Display();
  }

  // ---- List editors ---------------------------------------------------------------------------
  // The buttons "?EditList:" + group and "?UserDefined:" + group (group "Items", "Vendors" or
  // "Customers") open the sibling library's editor of the set's list of ids or user-defined field
  // tests. The editors keep their rows in the form's stage: they reach the file when the set is
  // written (OK, or Save and Print), under the set's id, and a cancelled form writes none.
  bool TakeListButton(int control) {
    static constexpr std::string_view kEditList = "?EditList:";
    static constexpr std::string_view kUserDefined = "?UserDefined:";
    const std::string& equate = window().Ctl(control).equate;
    const bool list = equate.rfind(kEditList, 0) == 0;
    const bool userDefined = equate.rfind(kUserDefined, 0) == 0;
    if (!list && !userDefined) return false;
    const std::string group = equate.substr(list ? kEditList.size() : kUserDefined.size());
    struct Kinds {
      const char* group;
      const char* list;
      const char* userDefined;
    };
    static constexpr Kinds kKinds[] = {{"Items", "ItemID", "INMasterUD"},
                                       {"Vendors", "VendorID", "APVendorUD"},
                                       {"Customers", "CustomerID", "ARCustUD"}};
    const Kinds* kinds = nullptr;
    for (const Kinds& k : kKinds) {
      if (group == k.group) kinds = &k;
    }
    if (kinds == nullptr) return false;
    if (lockedOut_ || request() == ui::request::kView) return true;
    Update();
    const pd::POLIMITSRecord kept = pd::POL;
    const auto keptRequest = pd::GLOBALREQUEST;
    {
      siblings::ScopedLimitListStage use(lists_);
      pd::JOBFIELD = std::string(kLimitFile);
      if (list) {
        pd::REPORTFILTER = kinds->list;
        siblings::UPDATELIMLIST();
      } else {
        pd::DECIMALVARIABLE = core::Decimal(static_cast<long long>(pd::POL.LimitID));
        pd::REPORTFILTER = kinds->userDefined;
        siblings::BROWSELIMLISTUD();
      }
    }
    pd::POL = kept;
    pd::GLOBALREQUEST = keptRequest;
    window().Display();
    return true;
  }

  siblings::LimitListStage lists_;
  // ---- end of list editors -----------------------------------------------------------------------

  // ---- Date fields: calendar buttons and date keys ----------------------------------------------
  // A date entry with a calendar button beside it (equate "?Calendar:" + the entry's equate without
  // its "?", so "?Calendar:POL:DateFrom" for "?POL:DateFrom") is a date field. The button, or F2 in
  // the entry, updates the record from the window and opens the calendar "Select a Date" on the
  // field's date; a chosen date replaces the field, a cancelled calendar leaves it. Every other date
  // key alerted on the entry goes with the field's date to EDITDATE, whose answer replaces the field.
  // The button is enabled and disabled with its entry (the entry's range group decides).
  struct DateField {
    int entry = 0;
    int button = 0;
  };

  void SetUpDateFields() {
    static constexpr std::string_view kPrefix = "?Calendar:";
    ui::Window& w = window();
    dateFields_.clear();
    for (const ui::Control& c : w.controls()) {
      if (c.kind != ui::ControlKind::kButton || c.equate.size() <= kPrefix.size() ||
          c.equate.rfind(kPrefix, 0) != 0) {
        continue;
      }
      const int entry = w.Find("?" + c.equate.substr(kPrefix.size()));
      if (entry == 0) continue;
      dateFields_.push_back({entry, c.id});
      w.Alert(entry, ui::key::kF2);
      for (const ui::KeyCode k : siblings::EditDateKeys()) w.Alert(entry, k);
    }
  }

  bool DatesEditable() const { return !lockedOut_ && request() != ui::request::kView; }

  static core::Date DateOf(const core::Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return core::Date(static_cast<std::int32_t>(*n));
    return core::Date(0);
  }

  void PickDate(const DateField& f) {
    if (!DatesEditable() || !window().IsEnabled(f.entry)) return;
    Update();
    ui::CalendarRequest r;
    r.date = DateOf(window().Value(f.entry));
    r.title = "Select a Date";
    if (const auto chosen = ui::CurrentPrompter().Calendar(r)) {
      window().SetValue(f.entry, core::Value(static_cast<std::int64_t>(chosen->value)));
    }
    Reset(true);
  }

  bool TakeCalendarButton(int control) {
    for (const DateField& f : dateFields_) {
      if (f.button != control) continue;
      PickDate(f);
      return true;
    }
    return false;
  }

  bool TakeDateKey(const ui::Event& e) {
    if (e.kind != ui::EventKind::kAlertKey) return false;
    for (const DateField& f : dateFields_) {
      if (f.entry != e.control) continue;
      if (e.key == ui::key::kF2) {
        PickDate(f);
        return true;
      }
      if (!DatesEditable()) return true;
      window().Update(f.entry);
      const core::Date now = DateOf(window().Value(f.entry));
      const core::Date edited = siblings::EDITDATE(now, std::to_string(e.key));
      window().SetValue(f.entry, core::Value(static_cast<std::int64_t>(edited.value)));
      ShowValueAgain(window(), f.entry);
      return true;
    }
    return false;
  }

  std::vector<DateField> dateFields_;
  // ---- end of date fields ------------------------------------------------------------------------

  // The prompt, lookup button and calendar button of an entry ("?Prompt:", "?Lookup:", "?Calendar:"
  // + the entry's equate without its "?") are enabled and disabled with the entry, also after a
  // family's own steps have enabled or disabled it. The name beside it stays readable.
  void SetUpFollowers() {
    ui::Window& w = window();
    followers_.clear();
    for (const ui::Control& c : w.controls()) {
      for (const std::string_view prefix : {"?Prompt:", "?Lookup:", "?Calendar:"}) {
        if (c.equate.size() <= prefix.size() || c.equate.rfind(prefix, 0) != 0) continue;
        if (const int entry = w.Find("?" + c.equate.substr(prefix.size())); entry != 0) {
          followers_.emplace_back(entry, c.id);
        }
      }
    }
  }

  void FollowEntries() {
    ui::Window& w = window();
    for (const auto& [entry, follower] : followers_)
      w.IsEnabled(entry) ? w.Enable(follower) : w.Disable(follower);
  }

  std::vector<std::pair<int, int>> followers_;

  const ReportFamily& family_;
  const LimitsFormLayout& layout_;
  LimitSetRecord record_;
  LimitsFormExtension* extension_ = nullptr;
  bool lockedOut_ = false;
  bool insertedHere_ = false;      // an insert Save and Print has written
  std::uint32_t insertedId_ = 0;   // the set it wrote
  TextCaseMenu titleCase_{*this};  // the title's Ctrl+click case menu
  FormKeys keys_{*this};
  ListColumnAutoSizer sizer_{*this};
  std::deque<core::Text<30>> splitValues_;
  std::deque<core::Decimal> numberValues_;
  std::deque<std::string> names_;  // the texts beside the lookup entries
  // The owner drop list and the category combos; each view is declared before the list over it, so
  // that it outlives the list.
  std::unique_ptr<data::View> userView_;
  std::unique_ptr<ui::ViewRowSource> userSource_;
  std::unique_ptr<OwnerDrop> owner_;
  std::vector<std::unique_ptr<data::View>> categoryViews_;
  std::vector<std::unique_ptr<ui::ViewRowSource>> categorySources_;
  std::vector<std::unique_ptr<CategoryCombo>> categories_;
};

}  // namespace

void RunLimitsForm(const ReportFamily& family, const LimitsFormLayout& layout) {
  LimitsForm(family, layout).Run();
}

void RunLimitsForm(const ReportFamily& family, const LimitsFormLayout& layout,
                   LimitsFormExtension& extension) {
  LimitsForm(family, layout, &extension).Run();
}

void RegisterReportWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  // Under a lock: two threads opening their first report windows add the definitions once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (registry.Find("SavedLimitsBrowse") == nullptr)
    registry.AddText(kReportWindowDefinitions, "reports.win");
}

}  // namespace plr::in::reports
