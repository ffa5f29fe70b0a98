/*
 * Prints one detail line per row of an item view outer-joined to prices, optionally narrowed by a
 * filter expression. PrintINMaster asks whether to preview, then passes the shared REPORTFILTER to
 * PrintItemListing, which hands a job to RunReport and turns the outcome into a response code. The
 * job's Begin must build and open the view before Step can read rows from it. Each row read lands
 * in the job's own record buffers, from which Step fills the report.
 */
#include "plrin/reports/item_listing.h"

#include <memory>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/display_strings.h"
#include "plrin/frame/file_error_message.h"
#include "plrin/frame/procedures.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using data::Status;

class ItemListingJob : public ReportJob {
 public:
  explicit ItemListingJob(std::string filter) : filter_(std::move(filter)) {}
  std::string ProcedureName() const override { return "PrintINMaster"; }
  std::string DefaultPdfName() const override { return "Inventory Listing.pdf"; }
  bool OffersExport() const override { return false; }
  // Counts the item records in the file; the filter plays no part, so a filter that matches no
  // item still leaves this above zero.
  std::int64_t NothingToPrintCount() override { return items_.Records(); }

  bool Begin(RunContext& ctx) override {
    NewView();
    try {
      // A filter of blanks counts as no filter, so the view stays unrestricted.
      if (!core::Clip(filter_).empty()) view_->Filter(filter_);
    } catch (const data::ViewError& e) {
      // "View Open Error": the filter is ignored (as the message says) and every item prints.
      data::ErrorState error;
      error.text = e.what();
      const FileErrorMessage m = BuildFileErrorMessage(kViewOpenError, {}, error);
      ui::Message(m.text, m.title, ui::MessageIcon::kExclamation, "&OK");
      // Starts again from a fresh view, so nothing of the rejected filter carries over into Open.
      NewView();
    }
    if (view_->Open() != Status::kOk) {
      ShowFileErrorMessage(kViewOpenError);
      refused_ = true;
      return false;
    }
    ctx.progress().SetTotal(items_.Records());
    report::Report& r = ctx.OpenReport("ItemListing");
    ctx.title = "Inventory Listing";
    ApplyRunLook(r);
    return true;
  }

  // Prints up to `rows` lines per call and returns true once reading has ended, false while more
  // may follow. With 100 view rows and `rows` at 50, two calls return false and a third meets the
  // end at once and returns true.
  bool Step(RunContext& ctx, int rows) override {
    report::Report& r = ctx.report();
    for (int i = 0; i < rows; ++i) {
      const Status s = view_->TryNext();
      if (s != Status::kOk) {
        // A read error ends the listing.
        if (s != Status::kEndOfFile) ShowFileErrorMessage(kRecordRetrievalError, "INMaster");
        return true;
      }
      r.SetValue("INM:ItemID", core::Clip(item_.ItemID.str()));
      r.SetValue("INM:Description", core::Clip(item_.Description.str()));
      r.SetValue("INM:Quantity", item_.Quantity.value());
      r.SetValue("INP:Price", price_.Price.value());
      r.Print("Detail");
      ctx.progress().Advance();
    }
    return false;
  }

  bool refused() const { return refused_; }

 private:
  // Begin calls this a second time after a rejected filter, so the whole view setup belongs here.
  // An item with three price rows yields three view rows, repeating its ID, description and
  // quantity.
  void NewView() {
    view_ = std::make_unique<data::View>(items_);
    view_->Join(prices_, {{"INP:ItemID", "INM:ItemID"}}, data::JoinKind::kOuter);
    view_->Fields({"INM:ItemID", "INM:Description", "INM:Quantity", "INP:Price"});
  }

  std::string filter_;
  // Declaration order matters: the file managers are built over these two records and the view
  // over the managers, so each must outlive what is declared after it.
  pd::INMASTERRecord item_;
  pd::INPRICERecord price_;
  data::FileManager items_{pd::INMASTERSchema(), item_, "INMaster"};
  data::FileManager prices_{pd::INPRICESchema(), price_, "INPrice"};
  std::unique_ptr<data::View> view_;
  bool refused_ = false;
};

}  // namespace

int PrintItemListing(const std::string& filter, bool previewing) {
  RunContext ctx;
  TakeUserOptions(ctx, previewing);
  ItemListingJob job(filter);
  const int response = RunReport(job, ctx);
  // A view that would not open overrides RunReport's answer with 2, the same value PrintINMaster
  // stores when its question is dismissed.
  return job.refused() ? 2 : response;
}

void PrintINMaster() {
  // The question in the user's words: the display strings are read before it is asked.
  const DisplayStrings s = LoadReportDisplayStrings();
  const int answer = ui::Message(s.AskPrvwDialogText.str(), s.AskPrvwDialogTitle.str(),
                                 ui::MessageIcon::kQuestion, s.ButtonYesNoCancel.str());
  // Button 1 previews and button 2 prints directly; any other answer sets the response to 2 and
  // runs no report.
  if (answer != 1 && answer != 2) {
    pd::GLOBALRESPONSE = 2;
    return;
  }
  pd::GLOBALRESPONSE = static_cast<std::uint8_t>(PrintItemListing(pd::REPORTFILTER.str(), answer == 1));
}
PLRIN_PROCEDURE(PrintINMaster);

}  // namespace plr::in::reports
