// BROWSEGLMASTER, BROWSEAPVENDOR and CODETYPELOOKUP: the lookups of the ledger, payables and job
// cost libraries over their files.
#include <memory>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrap.h"
#include "suite/siblings/plrgl.h"
#include "suite/siblings/plrjc.h"
#include "suite/siblings/resources.h"

namespace plr::siblings {

namespace {

constexpr std::string_view kCostTypes = "LMSEGB";

// A lookup list over one file: a locator typed on the list, Select shown when selecting, Close.
// It opens at the record whose key values the caller left in the file's buffer.
class LookupWindow : public ui::WindowManager {
 public:
  LookupWindow(std::string name, data::FileManager& file) : WindowManager(std::move(name)), view_(file) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    if (OpenWindow(procedureName()) != ui::Level::kBenign) return ui::Level::kFatal;
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<ui::Browse>(*this, Id("?Browse:1"), source_);
    locator_.control = Id("?Locator");
    SetUpList(*browse_, locator_);
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    PrepareStart();
    browse_->ResetFromBuffer();
    return ui::Level::kBenign;
  }

 protected:
  virtual void SetUpList(ui::Browse& browse, ui::Locator& locator) = 0;
  // Puts the record to open at into the buffer (by default what the caller left there).
  virtual void PrepareStart() {}

  data::View view_;
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<ui::Browse> browse_;
};

class GLMasterLookup : public LookupWindow {
 public:
  GLMasterLookup() : LookupWindow("BrowseGLMaster", plrdata::Access.GLMASTER) {}

 protected:
  void SetUpList(ui::Browse& browse, ui::Locator& locator) override {
    for (const char* f : {"Account", "Description"}) {
      browse.AddField(ui::BindField(plrdata::GLMASTERSchema(), f, &plrdata::GLM));
    }
    browse.AddSortOrder("KeyAccount", &locator);
  }
};

class APVendorLookup : public LookupWindow {
 public:
  APVendorLookup() : LookupWindow("BrowseAPVendor", plrdata::Access.APVENDOR) {}

 protected:
  void SetUpList(ui::Browse& browse, ui::Locator& locator) override {
    for (const char* f : {"VendorID", "VendorName", "City", "State", "Phone"}) {
      browse.AddField(ui::BindField(plrdata::APVENDORSchema(), f, &plrdata::APV));
    }
    browse.AddSortOrder("+UPPER(APV:VendorName),+APV:VendorID", &locator);
  }
  // The caller leaves the vendor id; the list is in name order, so the vendor is read first.
  void PrepareStart() override {
    data::FileManager& f = plrdata::Access.APVENDOR;
    const std::uint32_t id = plrdata::APV.VendorID;
    if (id == 0 || f.TryFetch("KeyVendorID") != data::Status::kOk) f.Clear();
  }
};

class CostCodeLookup : public LookupWindow {
 public:
  CostCodeLookup() : LookupWindow("CodeTypeLookup", plrdata::Access.JCCODE) {
    // The starting code: the first COSTCODELEN characters, then the cost type letter.
    const std::string given = plrdata::CODETYPEGROUPFIELD.str();
    std::size_t n = plrdata::COSTCODELEN > 0 ? static_cast<std::size_t>(plrdata::COSTCODELEN) : given.size();
    if (plrdata::COSTCODELEN <= 0 && n > 1 && kCostTypes.find(given.back()) != std::string_view::npos) --n;
    code_ = core::Clip(core::Sub(given, 1, static_cast<long>(n)));
    const std::string type = core::Sub(given, static_cast<long>(n) + 1, 1);
    costType_ = !type.empty() && kCostTypes.find(type[0]) != std::string_view::npos ? type : "M";
  }
  const std::string& costType() const { return costType_; }

 protected:
  void BindControls() override { window().Bind("LOC:CostType", ui::BindVar(costType_)); }
  void SetUpList(ui::Browse& browse, ui::Locator& locator) override {
    browse.AddField(ui::BindField(plrdata::JCCODESchema(), "CostCode", &plrdata::JCD));
    browse.AddSortOrder("KeyCostCode", &locator);
  }
  void PrepareStart() override {
    plrdata::Access.JCCODE.Clear();
    plrdata::JCD.CostCode = code_;
  }

 private:
  std::string code_;
  std::string costType_;
};

}  // namespace

void BROWSEGLMASTER() {
  GLMasterLookup().Run();
}

void BROWSEAPVENDOR() {
  APVendorLookup().Run();
}

void CODETYPELOOKUP() {
  CostCodeLookup lookup;
  const int response = lookup.Run();
  // Only a row the user selected changes the cost code (closing a list opened to browse answers 1).
  if (lookup.request() != ui::request::kSelect || response != ui::response::kCompleted) return;
  std::string code = plrdata::JCD.CostCode.str();
  if (plrdata::COSTCODELEN > 0) code = core::PadRight(code, static_cast<std::size_t>(plrdata::COSTCODELEN));
  plrdata::CODETYPEGROUPFIELD = code + lookup.costType();
}

}  // namespace plr::siblings
