// BROWSEJCHEADER, BROWSEJCCOST and LOOKUPCHANGEORDER of the job cost library, BROWSEEQHEADER and
// BROWSEEQCOST of the equipment library, BROWSEGLFISCAL of the ledger library and BROWSEARCUST of the
// receivables library: lookups over the files of those modules.
#include "suite/siblings/lookups_more.h"
#include "suite/siblings/plrar.h"
#include "suite/siblings/plrgl.h"

#include <memory>
#include <mutex>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::siblings {

namespace {

namespace pd = plr::plrdata;

// The typed text locates within the rows of one job or piece of equipment: the order's first term
// is the fixed owner, the second the column the user types into.
class OwnerLocator : public ui::Locator {
 public:
  explicit OwnerLocator(const std::string& owner) : owner_(owner) {}
  bool TakeKey(ui::Browse& browse, ui::KeyCode key) override {
    if (ui::BaseKey(key) == ui::key::kBackspace && (key & (ui::kCtrlMod | ui::kAltMod)) == 0) {
      if (text_.empty()) return true;
      text_.pop_back();
    } else if (const char c = ui::KeyChar(key)) {
      text_ += c;
    } else {
      return false;
    }
    if (control) browse.manager().window().Ctl(control).screen = text_;
    browse.manager().window().Touch();
    browse.Locate({core::Value(owner_), core::Value(text_)});
    return true;
  }
  void Reset(ui::Browse& browse) override {
    text_.clear();
    if (control && browse.manager().HasWindow()) browse.manager().window().Ctl(control).screen.clear();
  }

 private:
  const std::string& owner_;
  std::string text_;
};

// The owner as a cost list shows it above its rows: "<id> - <name>" when the owner's header record
// is found, else the id alone.
template <class Header, class Id, class Name>
std::string OwnerLine(const data::FileSchema& schema, const char* key, Id Header::*idField,
                      Name Header::*nameField, const std::string& id) {
  Header header;
  data::FileManager headers(schema, header);
  header.*idField = id;
  if (headers.TryFetch(key) != data::Status::kOk) return id;
  return id + " - " + (header.*nameField).str();
}
std::string JobLine(const std::string& job) {
  return OwnerLine(pd::JCHEADERSchema(), "KeyJobID", &pd::JCHEADERRecord::JobID, &pd::JCHEADERRecord::JobName,
                   job);
}

// A lookup list over one file: a locator typed on the list, Select shown when selecting, Close. It
// opens at the row whose key values are in the file's buffer.
class Lookup : public ui::WindowManager {
 public:
  Lookup(std::string name, data::FileManager& file) : WindowManager(std::move(name)), view_(file) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterMoreLookupWindows();
    BeforeOpen();
    if (OpenWindow(procedureName()) != ui::Level::kBenign) return ui::Level::kFatal;
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<ui::Browse>(*this, Id("?Browse:1"), source_);
    SetUpList(*browse_);
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    browse_->ResetFromBuffer();
    return ui::Level::kBenign;
  }

 protected:
  virtual void BeforeOpen() {}
  virtual void SetUpList(ui::Browse& browse) = 0;
  ui::BindingPtr Field(const data::FileSchema& schema, std::string_view field, void* record) {
    return ui::BindField(schema, field, record);
  }

  data::View view_;
  ui::ViewRowSource source_{view_};
  std::unique_ptr<ui::Browse> browse_;
};

// The list of a module's header file (jobs, equipment, fiscal periods, customers): the id and the name,
// located by the id.
class HeaderLookup : public Lookup {
 public:
  HeaderLookup(std::string name, data::FileManager& file, const data::FileSchema& schema, void* record,
               const char* idField, const char* nameField, const char* key)
      : Lookup(std::move(name), file),
        schema_(schema),
        record_(record),
        fields_{idField, nameField},
        key_(key) {}

 protected:
  void SetUpList(ui::Browse& browse) override {
    for (const char* f : fields_) browse.AddField(Field(schema_, f, record_));
    locator_.control = Id("?Locator");
    browse.AddSortOrder(key_, &locator_);
  }

 private:
  const data::FileSchema& schema_;
  void* record_;
  const char* fields_[2];
  const char* key_;
  ui::IncrementalLocator locator_;
};

class JobCostLookup : public Lookup {
 public:
  JobCostLookup() : Lookup("BrowseJCCost", pd::Access.JCCOST) {}

 protected:
  void BeforeOpen() override {
    job_ = pd::JOBFIELD.str();
    jobLine_ = JobLine(job_);
    // The list opens at the cost code the caller left, within the job.
    pd::JCC.JobID = job_;
    if (pd::Access.JCCOST.TryFetch("KeyJobCodeType") != data::Status::kOk) pd::JCC.RecordID.Clear();
  }
  void BindControls() override { window().Bind("LOC:Job", ui::BindVar(jobLine_)); }
  void SetUpList(ui::Browse& browse) override {
    browse.AddField(Field(pd::JCCOSTSchema(), "CostCode", &pd::JCC));
    browse.AddField(Field(pd::JCCOSTSchema(), "Description", &pd::JCC));
    browse.AddField(std::make_shared<ui::FunctionBinding>(
        [] { return core::Value(std::string(pd::JCC.Inactive != 0 ? "Inactive" : "")); }, nullptr));
    locator_.control = Id("?Locator");
    browse.AddSortOrder("KeyJobCodeType", &locator_);
    browse.AddRange("JCC:JobID", ui::BindVar(job_));
  }

 private:
  std::string job_;
  std::string jobLine_;
  OwnerLocator locator_{job_};
};

class ChangeOrderLookup : public Lookup {
 public:
  ChangeOrderLookup() : Lookup("LookupChangeOrder", pd::Access.JCCOD) {}

 protected:
  void BeforeOpen() override {
    // Always a selection.
    SetRequest(ui::request::kSelect);
    job_ = pd::JOBFIELD.str();
    jobLine_ = JobLine(job_);
    // Open at the change-order line the caller gave, when it is one of the job's.
    pd::Access.JCCOD.Clear();
    pd::Access.JCCOH.Clear();
    if (pd::TEST != 0) {
      pd::JCCOD.CODID = static_cast<std::uint32_t>(pd::TEST);
      if (pd::Access.JCCOD.TryFetch("KeyCODID") == data::Status::kOk) {
        pd::JCCOH.COID = pd::JCCOD.COID;
        if (pd::Access.JCCOH.TryFetch("KeyCOID") != data::Status::kOk) pd::Access.JCCOH.Clear();
      } else {
        pd::Access.JCCOD.Clear();
      }
    }
    view_.Join(pd::Access.JCCOH, {{"JCCOH:COID", "JCCOD:COID"}}, data::JoinKind::kInner);
  }
  void BindControls() override { window().Bind("LOC:Job", ui::BindVar(jobLine_)); }
  void SetUpList(ui::Browse& browse) override {
    browse.AddField(Field(pd::JCCOHSchema(), "ChangeOrder", &pd::JCCOH));
    browse.AddField(Field(pd::JCCOHSchema(), "Description", &pd::JCCOH));
    browse.AddField(Field(pd::JCCODSchema(), "CostCode", &pd::JCCOD));
    browse.AddSortOrder("+JCCOH:ChangeOrder,+JCCOD:CostCode,+JCCOD:CODID");
    browse.AddRange("JCCOH:JobID", ui::BindVar(job_));
  }

 private:
  std::string job_;
  std::string jobLine_;
};

class EquipmentCostLookup : public Lookup {
 public:
  EquipmentCostLookup() : Lookup("BrowseEQCost", pd::Access.EQCOST) {}

 protected:
  void BeforeOpen() override {
    equipment_ = pd::EQUIPFIELD.str();
    equipmentLine_ = OwnerLine(pd::EQHEADERSchema(), "KeyEquipmentID", &pd::EQHEADERRecord::EquipmentID,
                               &pd::EQHEADERRecord::Description, equipment_);
    pd::EQC.EquipmentID = equipment_;
    pd::EQC.RecordID = core::PadRight(equipment_, 10) + pd::EQC.CostCategory.str();
    if (pd::Access.EQCOST.TryFetch("KeyRecordID") != data::Status::kOk) pd::EQC.RecordID.Clear();
    view_.Join(pd::Access.EQCODE, {{"EQD:CategoryID", "EQC:CostCategory"}}, data::JoinKind::kOuter);
  }
  void BindControls() override { window().Bind("LOC:Equipment", ui::BindVar(equipmentLine_)); }
  void SetUpList(ui::Browse& browse) override {
    browse.AddField(Field(pd::EQCOSTSchema(), "CostCategory", &pd::EQC));
    browse.AddField(Field(pd::EQCODESchema(), "Description", &pd::EQD));
    locator_.control = Id("?Locator");
    browse.AddSortOrder("+EQC:EquipmentID,+EQC:CostCategory", &locator_);
    browse.AddRange("EQC:EquipmentID", ui::BindVar(equipment_));
  }

 private:
  std::string equipment_;
  std::string equipmentLine_;
  OwnerLocator locator_{equipment_};
};

}  // namespace

void BROWSEJCHEADER() {
  HeaderLookup("BrowseJCHeader", pd::Access.JCHEADER, pd::JCHEADERSchema(), &pd::JCH, "JobID", "JobName",
               "KeyJobID")
      .Run();
}

void BROWSEJCCOST() {
  JobCostLookup().Run();
}

void LOOKUPCHANGEORDER() {
  ChangeOrderLookup lookup;
  const int response = lookup.Run();
  if (response != ui::response::kCompleted) {
    pd::TEST = 0;
    return;
  }
  pd::TEST = static_cast<std::int32_t>(pd::JCCOD.CODID);
  pd::JOBFIELD = pd::JCCOH.ChangeOrder;
  pd::REPORTFILTER = pd::JCCOD.CostCode;
}

void BROWSEEQHEADER() {
  HeaderLookup("BrowseEQHeader", pd::Access.EQHEADER, pd::EQHEADERSchema(), &pd::EQH, "EquipmentID",
               "Description", "KeyEquipmentID")
      .Run();
}

void BROWSEEQCOST() {
  EquipmentCostLookup().Run();
}

void BROWSEGLFISCAL() {
  HeaderLookup("BrowseGLFiscal", pd::Access.GLFISCAL, pd::GLFISCALSchema(), &pd::GLF, "FiscalPeriod",
               "Description", "KeyFiscalPeriodDown")
      .Run();
}

void BROWSEARCUST() {
  HeaderLookup("BrowseARCust", pd::Access.ARCUST, pd::ARCUSTSchema(), &pd::ARC, "CustomerID", "CustomerName",
               "KeyCustomerID")
      .Run();
}

namespace detail {

void RegisterMoreLookupWindows() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Checked each time: a program may have cleared the registry since.
  if (ui::ResourceRegistry::Instance().Find("BrowseJCHeader") == nullptr) {
    ui::ResourceRegistry::Instance().AddText(MoreLookupWindowsText(), "lookups_more.win");
  }
}

}  // namespace detail

}  // namespace plr::siblings
