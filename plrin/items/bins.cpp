// BrowseINBin and BrowseINBinQ: the area lookups of one location (JOBFIELD), plain and with the
// quantities of one item (REPORTFILTER) in each area.
//
// Both are pure lookups. The only record buffer of the caller they change is INBIN, which carries
// the chosen area: the location, the item and the stock rows behind the headings and the quantity
// columns are read through buffers of their own, so a form that opens the lookup keeps its INLOC,
// INMASTER and INITEM records (and their current rows) as they were.
#include <memory>
#include <string>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/locations.h"
#include "plrin/items/locations_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

// The location line: the id without trailing blanks, " - " and the description, cut to 50
// characters; blank when no such location exists.
std::string LocationLine(const std::string& locationId) {
  const auto description = domain::LocationDescription(locationId);
  if (!description) return {};
  return std::string(core::Utf8Prefix(core::Clip(locationId) + " - " + *description, 50));
}

// Typing a character moves to the first area whose id begins with it (case ignored).
class AreaLocator : public ui::Locator {
 public:
  explicit AreaLocator(const std::string& locationId) : locationId_(locationId) {}
  bool TakeKey(ui::Browse& browse, ui::KeyCode key) override {
    const char c = ui::KeyChar(key);
    if (c == 0) return false;
    browse.Locate({core::Value(locationId_), core::Value(std::string(1, c))});
    return true;
  }

 private:
  const std::string& locationId_;
};

class AreaLookup : public SendToListWindow {
 public:
  AreaLookup(const char* name, bool withQuantities)
      : SendToListWindow(name), withQuantities_(withQuantities) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    locationId_ = pd::JOBFIELD.str();
    locationLine_ = LocationLine(locationId_);
    if (withQuantities_) ReadItem();
    if (OpenWindow(procedureName()) != Level::kBenign) return Level::kFatal;
    AddListClose(Id("?Close"));
    browse_ = MakeBrowse();
    browse_->AddField(AreaField("BinID"));
    browse_->AddField(AreaField("Description"));
    browse_->AddSortOrder("+INBN:LocationID,+UPPER(INBN:BinID)", &locator_);
    browse_->AddRange("INBN:LocationID", ui::BindVar(locationId_));
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    sortHeader_ = std::make_unique<ListSortHeader>(*this, *browse_);
    if (withQuantities_) {
      sortHeader_->Init({"INBN:BinID", "INBN:Description", "", "", ""}, &view_);
    } else {
      sortHeader_->Init({"INBN:BinID", "INBN:Description"}, &view_);
    }
    sortHeader_->USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(Id("?Browse:1"));
    // The list opens at the area the caller left in the buffer (when the location has it), else at
    // the first area from that text on, case ignored as in the list's order.
    pd::INBN.LocationID = locationId_;
    const std::string typed = core::Clip(pd::INBN.BinID.str());
    if (!typed.empty()) {
      if (pd::Access.INBIN.TryFetch("KeyLocBin") != data::Status::kOk) {
        pd::INBN.LocationID = locationId_;
        pd::INBN.BinID = core::Upper(typed);
      }
      browse_->ResetFromBuffer();
    }
    return Level::kBenign;
  }

  void BindControls() override {
    window().Bind("LOC:LocationLine", ui::BindVar(locationLine_));
    if (withQuantities_) {
      window().Bind("LOC:ItemLine", ui::BindVar(itemLine_));
      window().Bind("LOC:LastCost", ui::BindVar(lastCost_));
      window().Bind("LOC:AverageCost", ui::BindVar(averageCost_));
    }
  }

 protected:
  const ui::Browse* SentBrowse() const override { return browse_.get(); }

 private:
  // The quantities of the item in one area.
  class QuantityBrowse : public ui::Browse {
   public:
    QuantityBrowse(AreaLookup& lookup, int list, ui::RowSource& source)
        : Browse(lookup, list, source), lookup_(lookup) {}
    void SetQueueRecord(ui::ListRow& row) override {
      Browse::SetQueueRecord(row);
      core::Decimal onHand, committed, available;
      stock_.ItemID = lookup_.itemId_;
      stock_.LocationID = lookup_.locationId_;
      stock_.BinID = pd::INBN.BinID;
      if (stockFile_.TryFetch("KeyItemLocBin") == data::Status::kOk) {
        onHand = stock_.Quantity.value();
        committed = stock_.Committed.value();
        available = onHand - committed;
      }
      const auto& columns = manager().window().Ctl(listControl()).format.columns;
      const core::Decimal values[] = {onHand, committed, available};
      for (std::size_t i = 0; i < 3 && i + 2 < row.cells.size(); ++i) {
        row.cells[i + 2].text = ui::FormatValue(values[i], "@" + columns[i + 2].picture);
      }
    }

   private:
    AreaLookup& lookup_;
    pd::INITEMRecord stock_;
    data::FileManager stockFile_{pd::INITEMSchema(), stock_};
  };

  std::unique_ptr<ui::Browse> MakeBrowse() {
    if (withQuantities_) return std::make_unique<QuantityBrowse>(*this, Id("?Browse:1"), source_);
    return std::make_unique<ui::Browse>(*this, Id("?Browse:1"), source_);
  }

  // The item line and its costs, from the first 25 characters of REPORTFILTER.
  void ReadItem() {
    itemId_ = pd::REPORTFILTER.Sub(1, 25);
    pd::INMASTERRecord item;
    data::FileManager file(pd::INMASTERSchema(), item);
    item.ItemID = itemId_;
    if (file.TryFetch("KeyItemID") != data::Status::kOk) return;
    itemLine_ = std::string(core::Utf8Prefix(core::Clip(itemId_) + "  -  " + item.Description.str(), 40));
    lastCost_ = item.LastCost.value();
    averageCost_ = core::Decimal::FromDouble(item.AverageCost, 2);
  }

  void SendTo() override {
    const std::string header =
        withQuantities_ ? "Information for Item " + core::Clip(itemLine_) + " located at " + locationLine_
                        : "Areas at Location " + locationLine_;
    SendListContents(*browse_, header, core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Area List",
                     sortHeader_->GetSortString());
  }

  const bool withQuantities_;
  std::string locationId_;
  std::string locationLine_;
  std::string itemId_;
  std::string itemLine_;
  core::Decimal lastCost_;
  core::Decimal averageCost_;
  data::View view_{pd::Access.INBIN};
  ui::ViewRowSource source_{view_};
  AreaLocator locator_{locationId_};
  std::unique_ptr<ui::Browse> browse_;
  std::unique_ptr<ListSortHeader> sortHeader_;
  ListColumnAutoSizer sizer_{*this};
};

}  // namespace

void BrowseINBin() {
  RegisterLocationWindows();
  AreaLookup("BrowseINBin", false).Run();
}
PLRIN_PROCEDURE(BrowseINBin);

void BrowseINBinQ() {
  RegisterLocationWindows();
  AreaLookup("BrowseINBinQ", true).Run();
}
PLRIN_PROCEDURE(BrowseINBinQ);

}  // namespace plr::in
