#include "plrin/tickets/pick_ticket_print.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/data/file_manager.h"
#include "platform/report/engine.h"
#include "platform/report/report_def.h"
#include "platform/report/run_folder.h"
#include "platform/report/text_width.h"
#include "platform/ui/environment.h"
#include "platform/ui/event.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/items/picture_store.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/procedures.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

extern const char* const k_pick_ticket_report;

namespace {

namespace pd = plr::plrdata;
using data::Status;
using domain::TicketLine;

constexpr std::string_view kDefinitionName = "PrintPickTicket";

const report::ReportDef& Definition() {
  static const report::ReportResourceFile file =
      report::ReportResourceFile::Parse(k_pick_ticket_report, "pick_ticket.rpt");
  return file.Get(std::string(kDefinitionName));
}

// The run frame opens its report from the registry: the layout is added there before each run
// (again after a registry was cleared).
void RegisterDefinition() {
  try {
    report::ReportRegistry::Instance().Get(kDefinitionName);
  } catch (const std::out_of_range&) {
    report::ReportRegistry::Instance().AddText(k_pick_ticket_report, "pick_ticket.rpt");
  }
}

// Decimal places a quantity needs (0 to 4).
int Places(const core::Decimal& q) {
  const core::Decimal r = q.Round(4);
  for (int p = 0; p < 4; ++p) {
    if (r == r.Round(p)) return p;
  }
  return 4;
}

struct PrintedLine {
  TicketLine line;
  core::Decimal quantity;
  std::string destination;
  bool component = false;  // a component of the bundle line above it, indented under it
};

// The destination column: where the picked stock goes.
std::string Destination(const TicketLine& l) {
  const std::string type = l.Type.str();
  if (type == "Job") return "Job: " + core::Clip(l.JobID.str()) + "  Code: " + l.CostCode.str();
  if (type == "GL Account") {
    const std::string d = tickets::AccountDescription(l.Account.str());
    return "Account: (" + core::Clip(l.Account.str()) + ") " + d;
  }
  if (type == "Location")
    return "Move to Loc: " + core::Clip(l.LocationTo.str()) + "  Area: " + l.BinTo.str();
  if (type == "Equipment")
    return "Equip: " + core::Clip(l.EquipmentID.str()) + "  Code: " + l.CostCategory.str();
  return {};
}

struct Heading {
  std::string lines[4];
  std::string logo;  // bytes, empty when none
  std::string
      position;  // of the logo row found: "C" beside the text, "L" logo alone, "N" text alone, "B" neither
  std::string alignment;  // "A": the logo above the company text
  std::uint32_t scale = 100;
};

// Lines of the ticket a page holds; the continuation band ends each full page.
constexpr int kLinesPerPage = 32;
// Where the heading's ticket number, date and page captions begin.
constexpr int kRightBlockX = 4700;
// How far a bundle's component stands in from its bundle line in the item column.
constexpr int kComponentIndent = 200;

Heading ReadHeading() {
  Heading h;
  pd::SYSTEMSRecord sys;
  data::FileManager systems(pd::SYSTEMSSchema(), sys);
  if (systems.SetFileOrder() != Status::kOk || systems.TryNext() != Status::kOk) return h;
  const std::string a1 = core::Sub(sys.Address1.str(), 1, 30);
  const std::string a2 = core::Sub(sys.Address2.str(), 1, 30);
  const std::string city =
      core::Clip(sys.City.str()) + ", " + core::Clip(sys.State.str()) + "  " + core::Clip(sys.Zip.str());
  const std::string phone = sys.PrintPhone != 0 ? "Phone: " + sys.Phone.str() : std::string();
  std::vector<std::string> lines;
  if (!core::Clip(a1).empty()) lines.push_back(a1);
  if (!core::Clip(a2).empty()) lines.push_back(a2);
  lines.push_back(city);
  lines.push_back(phone);
  for (std::size_t i = 0; i < lines.size() && i < 4; ++i) h.lines[i] = lines[i];
  pd::IMAGESRecord img;
  data::FileManager images(pd::IMAGESSchema(), img);
  Status found;
  if (sys.UseUniversalLogo != 0) {
    img.Type = "UniversalLogo";
    img.NumericID = 1;
    found = images.TryFetch("KeyTypeNumericID");
  } else {
    img.Type = "ARInvoice";
    img.StringID = sys.InvoiceLogoID;
    found = images.TryFetch("KeyTypeStringID");
  }
  if (found != Status::kOk) return h;
  h.position = core::Clip(img.Position.str());
  h.alignment = core::Clip(img.Alignment.str());
  h.scale = img.Scale < 50 || img.Scale > 250 ? 100 : img.Scale;
  if (!img.FileName.IsBlank() && h.position != "N" && h.position != "B") {
    if (auto bytes = LoadPictureContent(img)) h.logo = std::move(*bytes);
  }
  return h;
}

// What one ticket prints: its own lines, then (after the notes) its assemblies' component lines.
struct PickTicketData {
  domain::TicketHeader header;
  std::vector<PrintedLine> printed;
  std::size_t ownLines = 0;  // the first ones of `printed`
  int places = 0;
  std::vector<std::pair<std::string, std::string>> notes;
  Heading heading;
};

std::optional<PickTicketData> ReadPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId) {
  domain::TicketFiles files(set);
  if (files.FetchHeader(ticketId) != Status::kOk) return std::nullopt;
  PickTicketData d;
  d.header = files.header();
  domain::BundleBreaker bundles;
  for (const TicketLine& l : files.LinesOfTicket(ticketId)) {
    d.printed.push_back({l, l.ExtQuantity, Destination(l)});
    // A line of a bundle: the components the clerk pulls for it, each with its quantity and the
    // place it is taken from, as posting moves them (none when the bundle cannot be broken down).
    if (!domain::IsBundleLine(bundles, l)) continue;
    for (const TicketLine& c : domain::BookBundleLine(bundles, l).lines)
      d.printed.push_back({c, c.ExtQuantity, Destination(c), true});
  }
  d.ownLines = d.printed.size();
  for (const domain::AssemblyHeader& a : files.AssembliesOf(ticketId)) {
    for (const TicketLine& c : files.LinesOfAssembly(a.RecordID)) {
      d.printed.push_back(
          {c, c.ExtQuantity, "Asmbly at Loc: " + core::Clip(a.Location.str()) + "  Area: " + a.Bin.str()});
    }
  }
  for (const PrintedLine& p : d.printed) d.places = std::max(d.places, Places(p.quantity));
  pd::NOTESRecord note;
  data::FileManager file(pd::NOTESSchema(), note);
  note.Filename = std::string(set.notesOwner);
  note.EntityID = std::to_string(ticketId);
  if (file.SetPrefix("KeyEntityID", 2) == Status::kOk) {
    while (file.TryNext() == Status::kOk) {
      d.notes.emplace_back(note.Heading.IsBlank() ? "Note:" : "Note (" + note.Heading.str() + "):",
                           note.Note.str());
    }
  }
  d.heading = ReadHeading();
  return d;
}

constexpr const char* kCompanyText[] = {"?COMPNAME", "?COMPANYLINEONE", "?COMPANYLINETWO",
                                        "?COMPANYLINETHREE", "?COMPANYLINEFOUR"};
// The least a line band may shrink to: one text line at its usual print, two at the smallest.
constexpr int kLeastLineBand = 167;
constexpr int kSmallestPoints = 5;

// The logo above the company text ("C" with alignment "A"): the picture stands at 550 and the
// company text 100 below it, in the picture's column. The heading grows by what the text then needs
// below its usual place, moving the ticket's description and the column heads down with it, and the
// body starts that much lower. So that a page still holds 32 lines and the closing band, the line
// band gets lower and its print smaller, as far as its texts keep their two lines; a logo so tall
// that even the lowest bands would not fit is shortened (keeping its shape) to leave them room.
void PlaceLogoAbove(report::ControlDef& logo, report::Report& r) {
  constexpr int kLogoTop = 550;
  constexpr int kGap = 100;
  report::ReportDef& def = r.def();
  report::BandDef& heading = def.bands[static_cast<std::size_t>(def.PageHeader())];
  report::BandDef& line = def.bands[static_cast<std::size_t>(def.FindBand("INVOICEDET"))];
  const int closing = std::max(def.bands[static_cast<std::size_t>(def.FindBand("INVOICEFTR"))].at.height,
                               def.bands[static_cast<std::size_t>(def.FindBand("FALSEFTR"))].at.height);
  const int nameY = r.Control("?COMPNAME").at.y;
  int textBottom = 0;
  for (const char* c : kCompanyText) {
    const report::ControlDef& text = r.Control(c);
    textBottom = std::max(textBottom, text.at.y + text.at.height);
  }
  // What stands below the company text: the ticket's description row and the column heads.
  const int tableY = r.Control("?TicketDescription").at.y;
  const int clearance = tableY - textBottom;
  auto growth = [&](int logoHeight) {
    return std::max(0, kLogoTop + logoHeight + kGap + (textBottom - nameY) + clearance - tableY);
  };
  const int room = def.body.height - (kLinesPerPage * kLeastLineBand + closing);
  if (growth(logo.at.height) > room && logo.at.height > 0) {
    const int height = std::max(1, logo.at.height - (growth(logo.at.height) - room));
    logo.at.width = logo.at.width * height / logo.at.height;
    logo.at.height = height;
  }
  const int grow = growth(logo.at.height);
  for (report::ControlDef& c : heading.controls) {
    if (c.at.y >= tableY) c.at.y += grow;
  }
  logo.at.y = kLogoTop;
  const int dy = logo.at.height + kLogoTop + kGap - nameY;
  for (const char* c : kCompanyText) {
    report::ControlDef& text = r.Control(c);
    text.at.x = logo.at.x;
    text.at.y += dy;
    text.at.width = kRightBlockX - 100 - text.at.x;
  }
  heading.at.height += grow;
  def.body.y += grow;
  def.body.height -= grow;
  const int fits = (def.body.height - closing) / kLinesPerPage;
  if (fits < line.at.height) {
    line.at.height = std::max(kLeastLineBand, fits);
    while (line.font.size > kSmallestPoints &&
           2 * report::LineHeight(line.font.name, line.font.size, report::kFontNormal) > line.at.height) {
      --line.font.size;
    }
    for (report::ControlDef& c : line.controls) c.at.height = std::min(c.at.height, line.at.height);
  }
}

// The heading's logo, scaled by its row's percentage: beside the company text ("C"), above it ("C"
// with alignment "A"), or alone with the company text hidden ("L"; "B" hides both).
void PlaceLogo(const Heading& h, report::Report& r) {
  if (!h.logo.empty()) {
    report::ControlDef& logo = r.Control("?IMAGE1");
    logo.imageData = h.logo;
    logo.hidden = false;
    logo.at.height = logo.at.height * static_cast<int>(h.scale) / 100;
    logo.at.width = logo.at.width * static_cast<int>(h.scale) / 100;
    if (h.position == "C" && h.alignment == "A") {
      PlaceLogoAbove(logo, r);
    } else if (h.position == "C") {
      // Beside the company text: the text moves right by the picture's width less 920, which
      // leaves it 100 clear of the picture, and stops short of the ticket's number, date and page.
      logo.at.x -= 270;
      for (const char* c : kCompanyText) {
        report::ControlDef& text = r.Control(c);
        text.at.x += logo.at.width - 920;
        text.at.width = std::max(0, std::min(text.at.width, kRightBlockX - 100 - text.at.x));
      }
    }
  }
  if (h.position == "L" || h.position == "B") {
    for (const char* c : kCompanyText) r.Control(c).hidden = true;
  }
}

// Lays the ticket out on `r` (not closed): its own lines, its notes, its assemblies' component
// lines and the closing band. Every 32 lines (notes not counted) the continuation band ends the
// page, and the page text ("2 of 3") follows that count.
void LayOut(const PickTicketData& d, const domain::TicketFileSet& set, report::Report& r) {
  r.def().name = std::string(set.printProcedure);
  r.Control("?QUANTITYNEEDED").picture = "@n-14." + std::to_string(d.places);
  PlaceLogo(d.heading, r);
  r.SetValue("COMPNAME", core::Value(pd::COMPANYNAME.str()));
  r.SetValue("COMPANYLINEONE", core::Value(d.heading.lines[0]));
  r.SetValue("COMPANYLINETWO", core::Value(d.heading.lines[1]));
  r.SetValue("COMPANYLINETHREE", core::Value(d.heading.lines[2]));
  r.SetValue("COMPANYLINEFOUR", core::Value(d.heading.lines[3]));
  r.SetValue("TICKETNUMBER", core::Value(d.header.TicketNumber.str()));
  r.SetValue("TICKETDATE", core::Value(static_cast<std::int64_t>(d.header.Date.value)));
  r.SetValue("TICKETDESCRIPTION", core::Value(d.header.Description.str()));
  r.SetValue("REPORTFOOTERMESSAGE", core::Value(pd::REPORTFOOTERMESSAGE.str()));
  const int lineCount = static_cast<int>(d.printed.size());
  const int pages = PickTicketPages(lineCount);
  auto pageText = [&](int page) {
    r.SetValue("PAGEOFPAGE", core::Value(std::to_string(page) + " of " + std::to_string(pages)));
  };
  pageText(1);
  int printed = 0;
  report::ControlDef& itemText = r.Control("?LOCITEMIDDESC");
  const report::ControlDef itemColumn = itemText;
  auto printLine = [&](const PrintedLine& p) {
    itemText.at.x = itemColumn.at.x + (p.component ? kComponentIndent : 0);
    itemText.at.width = itemColumn.at.width - (p.component ? kComponentIndent : 0);
    const tickets::ItemFacts item = tickets::ReadItem(p.line.ItemID.str());
    pd::INMASTERRecord rec;
    data::FileManager items(pd::INMASTERSchema(), rec);
    rec.ItemID = p.line.ItemID;
    const core::Decimal weight =
        items.TryFetch("KeyItemID") == Status::kOk ? core::Decimal(rec.Weight) : core::Decimal(0);
    // Up to 100 characters, wrapped within the item column.
    r.SetValue("LOCITEMIDDESC",
               core::Value(core::Clip(
                   core::Sub("(" + core::Clip(p.line.ItemID.str()) + ") " + item.description, 1, 100))));
    r.SetValue("QUANTITYNEEDED", core::Value(p.quantity));
    // Up to 40 characters, wrapped within the column (two lines at the band's font).
    r.SetValue("MOVETO", core::Value(core::Clip(core::Sub(p.destination, 1, 40))));
    r.SetValue("LOCATIONAREA", core::Value(!p.line.LocationFrom.IsBlank() && !p.line.BinFrom.IsBlank()
                                               ? "Loc: " + core::Clip(p.line.LocationFrom.str()) +
                                                     "  Area: " + p.line.BinFrom.str()
                                               : std::string()));
    r.SetValue("WEIGHT", core::Value(weight));
    r.SetValue("UNIT", core::Value(item.unit));
    r.Print("INVOICEDET");
    ++printed;
    if (printed < lineCount && printed % kLinesPerPage == 0) {
      r.Print("FALSEFTR");
      pageText(printed / kLinesPerPage + 1);
    }
  };
  for (std::size_t i = 0; i < d.ownLines; ++i) printLine(d.printed[i]);
  if (!d.notes.empty()) r.Print("SPACE");
  for (const auto& [noteHeading, text] : d.notes) {
    r.SetValue("NOTEHEADING", core::Value(noteHeading));
    r.SetValue("NOTETEXT", core::Value(text));
    r.Print("NOTEDETAIL");
  }
  for (std::size_t i = d.ownLines; i < d.printed.size(); ++i) printLine(d.printed[i]);
  r.Print("INVOICEFTR");
}

// The pick ticket as a job of the report run frame: read in Begin, laid out in one step.
class PickTicketJob : public reports::ReportJob {
 public:
  PickTicketJob(const domain::TicketFileSet& set, std::uint32_t ticketId) : set_(set), ticketId_(ticketId) {}
  std::string ProcedureName() const override { return std::string(set_.printProcedure); }
  std::string DefaultPdfName() const override { return "Pick Ticket.pdf"; }
  std::int64_t NothingToPrintCount() override {
    domain::TicketFiles files(set_);
    return static_cast<std::int64_t>(files.Headers().Records());
  }
  // No export rows, so no export button.
  bool OffersExport() const override { return false; }
  std::vector<std::string> ParameterLines(const reports::RunContext&) const override { return {}; }
  bool Begin(reports::RunContext&) override {
    data_ = ReadPickTicket(set_, ticketId_);
    missing_ = !data_.has_value();
    return data_.has_value();
  }
  bool missing() const { return missing_; }
  bool Step(reports::RunContext& ctx, int) override {
    RegisterDefinition();
    report::Report& r = ctx.OpenReport(kDefinitionName);
    ctx.title = r.def().title;  // the previewer's caption and the PDF's title
    LayOut(*data_, set_, r);
    return true;
  }

 private:
  const domain::TicketFileSet& set_;
  std::uint32_t ticketId_;
  std::optional<PickTicketData> data_;
  bool missing_ = false;
};

}  // namespace

core::PageList BuildPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId,
                               report::RunFolder& folder) {
  const std::optional<PickTicketData> d = ReadPickTicket(set, ticketId);
  if (!d) return {};
  report::Report run(Definition(), folder);
  LayOut(*d, set, run);
  run.Close();
  return run.pages();
}

int RunPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId, std::optional<bool> previewing) {
  PickTicketJob job(set, ticketId);
  reports::RunContext ctx;
  reports::TakeUserOptions(ctx, previewing);
  const int response = reports::RunReport(job, ctx);
  if (job.missing() && response == 2) {
    // A ticket that is not on file prints nothing; the user is told as for an empty run.
    if (ctx.previewing) {
      ui::Message(reports::NothingToPreviewText(job.NothingToPrintCount()), "Nothing to Print...",
                  ui::MessageIcon::kExclamation, "&OK");
    } else {
      ui::Message("Nothing to Print.", "NOTE...", ui::MessageIcon::kExclamation, "&OK");
    }
  }
  ui::CurrentEnvironment().SetResponse(response == 1 ? ui::response::kCompleted : ui::response::kCancelled);
  return response;
}

int PickTicketPages(int lines) {
  return std::max(1, (lines + kLinesPerPage - 1) / kLinesPerPage);
}

namespace {

void PrintTicket(const domain::TicketFileSet& set) {
  ui::CurrentEnvironment().SetRequest(ui::request::kNone);
  const auto ticketId =
      static_cast<std::uint32_t>(static_cast<const core::Decimal&>(pd::DECIMALVARIABLE).ToInt64());
  RunPickTicket(set, ticketId);
}

}  // namespace

void PrintPickTicket() {
  PrintTicket(domain::FirstTicketSet());
}
void PrintPickTicketB() {
  PrintTicket(domain::SecondTicketSet());
}

PLRIN_PROCEDURE(PrintPickTicket);
PLRIN_PROCEDURE(PrintPickTicketB);

}  // namespace plr::in
