// GetUserReportTitle: the title of a bill of materials report, edited just before it prints.
// SelectCategories: one item category picked from the "INM Category" drop-list values.
#include <memory>
#include <string>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/binding.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/sort_header.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/listings_resources.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

// Runs two small windows: one edits the title held by BomReportTitle, the other lets the user pick
// a value from the category drop list. Each is built and run by a procedure that returns nothing,
// so the outcome lives in shared state: the title variable for the first, the drop-list record and
// the window's response for the second. In both, Init registers the listing windows before it
// opens one by name, and accepting sets the response before the close is posted.
class ReportTitleWindow : public ui::WindowManager {
 public:
  // A prompt of a moment: it keeps no window position.
  ReportTitleWindow() : WindowManager("GetUserReportTitle") { SetKeepsPosition(false); }

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterListingWindows();
    if (OpenWindow("GetUserReportTitle") != Level::kBenign) return Level::kFatal;
    return Level::kBenign;
  }

  void BindControls() override {
    // The field is bound to the title variable by a getter and a setter, so the window keeps no
    // copy of its own.
    window().BindControl(Id("?ReportTitle"),
                         std::make_unique<ui::FunctionBinding>(
                             [] { return core::Value(BomReportTitle()); },
                             [](const core::Value& v) { BomReportTitle() = ui::ValueText(v); }));
  }

  Level TakeAccepted() override {
    if (event().control == Id("?OK")) {
      // Comes before the close is posted, while the window and its bound field still exist.
      Update();
      SetResponse(ui::response::kCompleted);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }
};

class CategoryPicker : public ui::WindowManager {
 public:
  CategoryPicker() : WindowManager("SelectCategories") { SetKeepsPosition(false); }

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterListingWindows();
    if (OpenWindow("SelectCategories") != Level::kBenign) return Level::kFatal;
    // The browse and the sort header are built only after OpenWindow has succeeded, because they
    // attach to a control of the open window.
    browse_ = std::make_unique<ui::Browse>(*this, Id("?Browse:1"), source_);
    browse_->AddField(ui::BindField(pd::DROPLISTSchema(), "DPL:StringVal", &pd::DPL));
    browse_->AddSortOrder("KeyFieldName");
    // Limits the list to drop-list rows whose field name equals fieldName_; without it the values
    // of other drop lists would show too.
    browse_->AddRange("DPL:FieldName", ui::BindVar(fieldName_));
    browse_->SetGreenBar(pd::GLO.LISTBOXGREENBAR);
    sortHeader_ = std::make_unique<BrowseSortHeader>(*this, *browse_);
    sortHeader_->Init({"DPL:StringVal"}, &view_);
    sortHeader_->USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(Id("?Browse:1"));
    SetHelpTopic("SelectCategories");
    return Level::kBenign;
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Select")) {
      Choose();
      return Level::kBenign;
    }
    if (c == Id("?Close")) {
      // Leaving without a choice is a cancellation only if the window was called to select;
      // otherwise closing it is a normal end.
      SetResponse(request() == ui::request::kSelect ? ui::response::kCancelled : ui::response::kCompleted);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.control == Id("?Browse:1") && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseLeft2) {
      Choose();
      return Level::kBenign;
    }
    return WindowManager::TakeFieldEvent();
  }

 private:
  void Choose() {
    // With an empty list or no row selected nothing happens and the window stays open.
    if (browse_->RowCount() == 0 || browse_->selected() == 0) return;
    // Brings the selected row into the record before closing, as that is how the choice leaves the
    // window.
    browse_->UpdateViewRecord();
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  // Declared ahead of browse_, as are view_ and source_: members are destroyed in reverse order,
  // so the browse goes before the things it was built on.
  core::Text<20> fieldName_{"INM Category"};
  data::View view_{pd::Access.DROPLIST};
  ui::ViewRowSource source_{view_};
  std::unique_ptr<ui::Browse> browse_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
  ListColumnAutoSizer sizer_{*this};
};

}  // namespace

void GetUserReportTitle() {
  ReportTitleWindow().Run();
}
PLRIN_PROCEDURE(GetUserReportTitle);

void SelectCategories() {
  CategoryPicker().Run();
}
PLRIN_PROCEDURE(SelectCategories);

}  // namespace plr::in::reports
