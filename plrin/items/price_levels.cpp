// BrowsePriceLevels: the names of the price levels, edited in place.
#include "plrin/items/price_levels.h"

#include <memory>

#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/edit_in_place.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/locations_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

extern const char* const kPriceLevelWindowDefinitions;

namespace {

namespace pd = plr::plrdata;
using ui::Level;

// The registry is searched at each call, so the definitions are added again if they have been
// removed from it, and are not added twice while they are there.
void RegisterPriceLevelWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  if (registry.Find("BrowsePriceLevels") == nullptr)
    registry.AddText(kPriceLevelWindowDefinitions, "price_levels.win");
}

// The level of the row in the POL buffer as a number (0 when the title holds none).
core::Value LevelOfBuffer() {
  const auto level = PriceLevelOfTitle(pd::POL.ReportTitle.str());
  return core::Value(core::Decimal(level.value_or(0)));
}

// The row of the level, written in one transaction with the check that no other row names it.
class PriceLevelRecord : public ui::FileManagerRecord {
 public:
  // Keeps a reference to the typed level, not a copy, so that Write checks the value present at
  // the time of saving. The Decimal must outlive this object.
  explicit PriceLevelRecord(const core::Decimal& typed)
      : FileManagerRecord(pd::Access.POLIMITS), typed_(typed) {}
  Result Insert(std::string* error) override { return Write(true, error); }
  Result Update(std::string* error) override { return Write(false, error); }

 private:
  // The transaction starts before the duplicate check, so the check and the write belong together.
  // Each early return leaves without Commit, and the caller learns the cause from the result and
  // from `error`, which may be null.
  Result Write(bool insert, std::string* error) {
    data::Transaction tx({pd::Access.POLIMITS});
    if (!tx.Started()) {
      if (error) *error = data::LastError().Message();
      return Result::kBusy;
    }
    // A new row passes 0 because it has no id to exclude yet. A changed row passes its own id, so
    // that it is not taken for a duplicate of itself.
    if (std::string problem = PriceLevelProblem(typed_, insert ? 0 : pd::POL.LimitID); !problem.empty()) {
      if (error) *error = problem;
      return Result::kDuplicate;
    }
    // Files the row under this list's report key. The browse is limited to that key, so a row
    // saved without it would not appear in the list.
    pd::POL.Report = std::string(kPriceLevelsReport);
    const Result r = insert ? FileManagerRecord::Insert(error) : FileManagerRecord::Update(error);
    if (r != Result::kOk) return r;
    if (tx.Commit() != data::Status::kOk) {
      if (error) *error = data::LastError().Message();
      return Result::kError;
    }
    return r;
  }
  const core::Decimal& typed_;
};

// Editing in place: a level that is not a whole number from 1 to 255, or that another row names
// already, is refused with a message before anything is written; the editor keeps the focus.
class PriceLevelEdit : public ui::EditInPlace {
 public:
  PriceLevelEdit(ui::WindowManager& wm, ui::Browse& browse, ui::FormFile& file, const core::Decimal& typed)
      : EditInPlace(wm, browse, file), typed_(typed) {}

 protected:
  // Works in three steps: the open editors are written to their fields, the level is checked, and
  // then the base saves the row through PriceLevelRecord. Returning false after a problem keeps
  // the row in edit.
  bool SaveRow() override {
    ui::Window& w = wm_.window();
    for (const auto& [column, id] : controls_) {
      if (!w.Update(id)) return EditInPlace::SaveRow();  // the base reports the bad value
    }
    // The check is made here so that the user gets the message while the editor is still open.
    // PriceLevelRecord::Write repeats it inside its transaction, which covers a row that was added
    // in between.
    const std::string problem =
        PriceLevelProblem(typed_, request_ == ui::request::kInsert ? 0 : pd::POL.LimitID);
    if (!problem.empty()) {
      ui::Message(problem, "Price Level", ui::MessageIcon::kExclamation, "&OK");
      // Column 1 is the level, the value that PriceLevelProblem complains about.
      FocusColumn(1);
      return false;
    }
    return EditInPlace::SaveRow();
  }

 private:
  const core::Decimal& typed_;
};

class PriceLevelBrowse : public ui::Browse {
 public:
  using Browse::Browse;
  // Refuses requests before the base can open an editor: a window opened to view cancels, and
  // RefuseReadOnly stops the others when it applies.
  int Ask(int request) override {
    if (manager().request() == ui::request::kView) return ui::response::kCancelled;
    if (RefuseReadOnly()) return 0;
    return Browse::Ask(request);
  }
};

class BrowsePriceLevelsWindow : public ui::WindowManager {
 public:
  BrowsePriceLevelsWindow() : WindowManager("BrowsePriceLevels") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow("BrowsePriceLevels") != Level::kBenign) return Level::kFatal;
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<PriceLevelBrowse>(*this, Id("?Browse:1"), source_);
    // One binding serves both the list column and the editor. Reading takes the level from the POL
    // title; writing keeps the exact number in typed_ and stores plain digits in the title. If
    // 12.5 is typed, typed_ stays 12.5, so PriceLevelProblem can still refuse it although the
    // title holds whole digits.
    auto level = std::make_shared<ui::FunctionBinding>(LevelOfBuffer, [this](const core::Value& v) {
      typed_ = ui::ValueDecimal(v);
      // Out of range or not whole: kept as typed (and refused when the row is saved).
      const bool fits = typed_.Abs() < core::Decimal(1000000);
      const core::Decimal whole = fits ? core::Decimal(typed_.ToInt64()) : core::Decimal();
      pd::POL.ReportTitle = whole.IsZero() ? std::string() : whole.ToText();
    });
    browse_->AddField(level);
    browse_->AddField(LimitField("CatFrom"));
    // The sort order and the range work together: rows are read by the report key and limited to
    // the price level report, because POLIMITS rows are told apart by that key.
    browse_->AddSortOrder("KeyReport");
    browse_->AddRange("POL:Report",
                      std::make_shared<ui::ValueBinding>(core::Value(std::string(kPriceLevelsReport))));
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"));
    // The editor and record_ share typed_, so both check the same number.
    edit_ = std::make_unique<PriceLevelEdit>(*this, *browse_, record_, typed_);
    auto levelEditor = std::make_unique<ui::EditEntry>();
    levelEditor->field = level;
    levelEditor->picture = "@n5b";
    levelEditor->align = 'R';
    // The editor numbers follow the order of the AddField calls above: 1 is the level, 2 is the
    // name.
    edit_->AddEditor(1, std::move(levelEditor));
    auto name = std::make_unique<ui::EditEntry>();
    name->field = LimitField("CatFrom");
    name->picture = "@s30";
    name->capitalise = true;
    edit_->AddEditor(2, std::move(name));
    // Disabling the buttons shows that nothing can be changed; PriceLevelBrowse::Ask refuses the
    // requests as well.
    if (request() == ui::request::kView) {
      for (const char* b : {"?Insert", "?Change", "?Delete"}) window().Disable(Id(b));
    }
    autoEntry_ = std::make_unique<AutoEntryHook>(*this, "BrowsePriceLevels");
    // The control is looked up at each call instead of being stored here, and 0 is returned if
    // there is no editor object.
    autoEntry_->RegisterEditor([this] { return edit_ ? edit_->EditorControl(2) : 0; }, "EIP:POL:CatFrom");
    sizer_.Init();
    sizer_.AddListBox(Id("?Browse:1"));
    return Level::kBenign;
  }

 private:
  // The declaration order matters. source_ is built on view_, and record_ refers to typed_.
  // Members are destroyed in reverse, so edit_ goes before the browse, record and number it refers
  // to.
  core::Decimal typed_;
  data::View view_{pd::Access.POLIMITS};
  ui::ViewRowSource source_{view_};
  PriceLevelRecord record_{typed_};
  std::unique_ptr<PriceLevelBrowse> browse_;
  std::unique_ptr<PriceLevelEdit> edit_;
  std::unique_ptr<AutoEntryHook> autoEntry_;
  ListColumnAutoSizer sizer_{*this};
};

}  // namespace

std::optional<int> PriceLevelOfTitle(std::string_view title) {
  const std::string t = core::Clip(title);
  // Nine digits at most keep the sum below within an int, since 999999999 is less than 2147483647.
  if (t.empty() || t.size() > 9) return std::nullopt;
  int n = 0;
  // Any sign, point or inner blank makes the whole title invalid. "12" gives 1, then 1 * 10 + 2 =
  // 12; "012" gives 12 too.
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string PriceLevelProblem(const core::Decimal& level, std::uint32_t limitId) {
  // The range tests come first, so ToInt64 is reached only for values from 1 to 255. A level of
  // 7.5 passes the range but differs from its whole number and is refused.
  if (level < core::Decimal(kFirstPriceLevel) || level > core::Decimal(kLastPriceLevel) ||
      core::Decimal(level.ToInt64()) != level) {
    return "The price level must be a whole number from " + std::to_string(kFirstPriceLevel) + " to " +
           std::to_string(kLastPriceLevel) + ".";
  }
  // Another row of the same level (read through a buffer of its own).
  pd::POLIMITSRecord row;
  data::FileManager limits(pd::POLIMITSSchema(), row);
  row.Report = std::string(kPriceLevelsReport);
  row.ReportTitle = level.ToText();
  // A failed positioning returns its error text as the problem, so the level is refused when the
  // duplicate check cannot be started.
  if (limits.SetPosition("KeyReportTitle", 2, 2) != data::Status::kOk) return data::LastError().Message();
  while (limits.TryNext() == data::Status::kOk) {
    if (row.LimitID != limitId) return "Price level " + level.ToText() + " already has a description.";
  }
  return {};
}

void BrowsePriceLevels() {
  RegisterPriceLevelWindows();
  BrowsePriceLevelsWindow().Run();
}
PLRIN_PROCEDURE(BrowsePriceLevels);

}  // namespace plr::in
