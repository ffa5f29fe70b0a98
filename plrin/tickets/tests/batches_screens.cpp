// Pictures of the batch windows on the demo company, drawn by the Qt renderer offscreen:
//   batches_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Both batch lists
// with a tagged batch and a batch claimed by another user (the second also ordered by its
// description columns), the batch form and the first page of a
// proof listing, whose first pick ticket is given a bundle header with two component lines. Not a test: the
// pictures are for people to look at.
#include <iostream>

#include "plrin/domain/tickets/file_set.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/desktop.h"
#include "testing/screens.h"

namespace plr::in {
void BrowseINBatch();
void BrowseINBatchB();
}  // namespace plr::in

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)

// Draws the first page of what would be previewed.
class PictureDesktop : public siblings::RecordingDesktop {
 public:
  explicit PictureDesktop(testlib::Screens& screens) : screens_(screens) {}
  siblings::PrintOutcome PrintPages(const core::PageList& pages, const siblings::PrintRequest& request,
                                    std::string* error) override {
    if (!pages.empty()) screens_.SavePage(pages.front(), "proof_listing_page1", 110);
    return RecordingDesktop::PrintPages(pages, request, error);
  }

 private:
  testlib::Screens& screens_;
};

// Gives the first pick ticket of batch 1 a bundle header going to a job, whose components are the
// items of that ticket's first two lines from the same places, so the proof listing shows a bundle.
void AddBundleToTheFirstTicket() {
  const in::domain::TicketFileSet& set = in::domain::FirstTicketSet();
  plrdata::INTICKETRecord ticket;
  data::FileManager tickets(set.headerSchema(), ticket);
  ticket.BatchID = 1;
  tickets.SetPrefix("KeyBatchID", 1);
  while (tickets.TryNext() == data::Status::kOk) {
    if (!(ticket.Type == "T")) continue;
    in::domain::TicketFiles files(set);
    const std::vector<in::domain::TicketLine> lines = files.LinesOfTicket(ticket.TicketID);
    if (lines.size() < 2) continue;
    plrdata::INASHDRecord bundle;
    data::FileManager assemblies(set.assemblySchema(), bundle);
    bundle.TicketID = ticket.TicketID;
    bundle.ItemID = "ASM-MC-WHIP-0001";
    bundle.Quantity = core::Decimal(1);
    bundle.Location = lines[0].LocationFrom;
    bundle.Bin = lines[0].BinFrom;
    bundle.Bundle = 1;
    bundle.DetailType = "Job";
    bundle.JobID = "25-101";
    bundle.CostCode = "16010M";
    if (assemblies.TryInsert() != data::Status::kOk) return;
    for (std::size_t i = 0; i < 2; ++i) {
      in::domain::TicketLine component;
      component.AssemblyID = bundle.RecordID;
      component.ItemID = lines[i].ItemID;
      component.LocationFrom = lines[i].LocationFrom;
      component.BinFrom = lines[i].BinFrom;
      component.Quantity = core::Decimal(1);
      component.ExtQuantity = core::Decimal(1);
      component.Source = "TIK";
      const in::domain::TicketOutcome o = in::domain::SaveLine(files, component);
      if (!o.ok()) std::cerr << "bundle component: " << o.message << "\n";
    }
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testlib::Screens s(argc, argv, "batches_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  const std::filesystem::path settings = s.settings();
  plrdata::COMPANYID = "PAL";
  plrdata::APPDATAFOLDER = settings.string();
  plrdata::COMPANYNAME = "Pallaro Supply";
  plrdata::GLO.LISTBOXGREENBAR = 0xE8F4E8;
  plrdata::GLO.RECORDCOUNTS = 1;
  plrdata::GLO.PRINTPREVIEW = 1;
  in::LibraryIni().Init(settings / "plrin.INI");
  // Another user holds batch 2 and is logged in.
  {
    plrdata::NETUSERRecord net;
    data::FileManager users(plrdata::NETUSERSchema(), net);
    net.UserID = "WHS";
    net.CompanyID = "PAL";
    users.TryInsert();
    plrdata::INBATCHRecord b;
    data::FileManager batches(plrdata::INBATCHSchema(), b);
    b.BatchID = 2;
    if (batches.TryFetch("KeyBatchID") == data::Status::kOk) {
      b.InUseUserID = "WHS";
      batches.TryUpdate();
    }
  }

  AddBundleToTheFirstTicket();
  s.env().options.recordCounts = true;
  PictureDesktop desktop(s);
  siblings::SetDesktop(&desktop);
  ui::ScriptDriver& driver = s.driver();
  const auto grab = [&](const std::string& name) { return s.Grab(name); };

  driver.In("BrowseINBatch").Press("?DASTAG").Do(grab("batch_list"), "grab").Press("?PROOFLIST");
  // The proof listing of the tagged batches in the previewer.
  driver.In("ReportProgress").Timer();
  driver.In("ReportPreview")
      .Do(grab("proof_listing_preview"), "grab")
      .Press("?ZoomIn")
      .Press("?ZoomIn")
      .Do(grab("proof_listing_preview_zoomed"), "grab")
      .Press("?Close");
  driver.In("BrowseINBatch").Press("?CHANGEBATCH");
  driver.In("UpdateINBatch").Do(grab("batch_form"), "grab").Press("?CANCEL").ExpectClose(2);
  // The user makes the window large: the lists share the room, the buttons keep to the edges.
  driver.In("BrowseINBatch")
      .Do(s.Resize(1400, 900), "make it 1400 by 900 pixels")
      .Do(grab("batch_list_1400x900"), "grab")
      .Press("?CLOSE")
      .ExpectClose(1);
  driver.In("BrowseINBatchB").SelectRow("?BROWSE:1", 4).Press("?DASTAG").Do(grab("batch_list_b"), "grab");
  // Both lists ordered by a header click on their description columns.
  driver.HeaderClick("?BROWSE:1", 4).HeaderClick("?LIST", 3).Do(grab("batch_list_b_sorted"), "grab");
  driver.Press("?CLOSE").ExpectClose(1);
  s.Run("batch windows", [] {
    in::BrowseINBatch();
    in::BrowseINBatchB();
  });
  siblings::SetDesktop(nullptr);
  return s.Finish(true);
}
