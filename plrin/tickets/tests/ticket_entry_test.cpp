// The ids the pick ticket entry windows take (line, ticket defaults, assembly) through the scripted
// driver: a typed id not on file opens its lookup, a cancelled lookup leaves the focus on the field,
// and OK refuses what is not on file with nothing stored and nothing committed. Each scenario ends
// with the stock invariant over both file sets.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class TicketEntry : public TicketSetWindowsTest {
 protected:
  domain::TicketHeader& HeaderBuffer() { return First() ? pd::INT : pd::INTB; }

  void SetUp() override {
    TicketWindowsTest::SetUp();
    SetSystem(0, 1);
    pd::COSTCODELEN = 5;
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("NUT");
    AddItem("KIT");
    AddStock("BOLT", "MAIN", "A1", "50");
    AddStock("NUT", "MAIN", "A1", "50");
    InsertRow<pd::JCHEADERRecord>(pd::JCHEADERSchema(), [](pd::JCHEADERRecord& j) {
      j.JobID = "J100";
      j.JobName = "Hospital Wing";
    });
    for (auto [code, text, inactive] :
         {std::tuple{"16100M", "Rough-in labour", 0}, {"16200M", "Old work", 1}}) {
      InsertRow<pd::JCCOSTRecord>(pd::JCCOSTSchema(), [code, text, inactive](pd::JCCOSTRecord& c) {
        c.RecordID = std::string("J100-") + code;
        c.JobID = "J100";
        c.CostCode = code;
        c.Description = text;
        c.Inactive = static_cast<std::uint8_t>(inactive);
      });
    }
    InsertRow<pd::EQHEADERRecord>(pd::EQHEADERSchema(), [](pd::EQHEADERRecord& e) {
      e.EquipmentID = "EQ1";
      e.Description = "Crane";
    });
    InsertRow<pd::EQCOSTRecord>(pd::EQCOSTSchema(), [](pd::EQCOSTRecord& c) {
      c.RecordID = core::Text<10>("EQ1").Padded() + "LAB";
      c.EquipmentID = "EQ1";
      c.CostCategory = "LAB";
    });
    AddInventoryAccount();
    ticket_ = AddTicket(Set(), 7);
    HeaderBuffer() = {};
    HeaderBuffer().TicketID = ticket_;
  }

  // The last message asked: its text and title.
  std::pair<std::string, std::string> LastMessage() const {
    if (driver_.messages().empty()) return {};
    const ui::MessageRequest& m = driver_.messages().back().request;
    return {m.text, m.title};
  }

  std::uint32_t ticket_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, TicketEntry, ::testing::Values(0, 1), SetName);

// A bad id typed in a field of a destination type: the lookup it opens and OK's message.
struct BadId {
  const char* type;
  const char* field;
  const char* bad;
  const char* lookup;
  const char* message;
};

// Every id of a line, by destination type: the bad value opens the field's lookup, cancelling it
// leaves the value and the focus, and OK names the id and stores nothing.
TEST_P(TicketEntry, TheLineFormRefusesIdsNotOnFile) {
  const BadId cases[] = {
      {"Location", "?INTD:ItemID", "NOPE", "BrowseINMaster", "Item NOPE is not on file."},
      {"Location", "?INTD:LocationFrom", "NORTH", "BrowseINLoc", "Location NORTH is not on file."},
      {"Location", "?INTD:BinFrom", "Z9", "BrowseINBinQ", "Area Z9 is not on file."},
      {"Location", "?INTD:LocationTo", "NORTH", "BrowseINLoc", "Location NORTH is not on file."},
      {"Location", "?INTD:BinTo", "Z9", "BrowseINBin", "Area Z9 is not on file."},
      {"Job", "?INTD:JobID", "NOPE", "BrowseJCHeader", "Job NOPE is not on file."},
      {"Job", "?INTD:CostCode", "99999", "BrowseJCCost", "Cost Code 99999M is not on file."},
      {"Equipment", "?INTD:EquipmentID", "NOPE", "BrowseEQHeader", "Equipment NOPE is not on file."},
      {"Equipment", "?INTD:CostCategory", "ZZ", "BrowseEQCost", "Cost Category ZZ is not on file."},
      {"GL Account", "?INTD:Account", "9999", "BrowseGLMaster", "GL Account 9999 is not on file."},
  };
  for (const BadId& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string type = c.type;
    driver_.In("UpdateINTkDet")
        .Type("?INTD:ItemID", "NUT")
        .Type("?INTD:LocationFrom", "MAIN")
        .Type("?INTD:BinFrom", "A1")
        .Type("?INTD:Quantity", "2")
        .Choose("?INTD:Type", type);
    if (type == "Location") driver_.Type("?INTD:LocationTo", "EAST").Type("?INTD:BinTo", "B1");
    if (type == "Job") driver_.Type("?INTD:JobID", "J100").Type("?INTD:CostCode", "16100M");
    if (type == "Equipment") driver_.Type("?INTD:EquipmentID", "EQ1").Type("?INTD:CostCategory", "LAB");
    if (type == "GL Account") driver_.Type("?INTD:Account", "1200");
    driver_.Type(c.field, c.bad);
    driver_.In(c.lookup).Press("?Close").ExpectClose(2);
    const std::string field = c.field;
    driver_.In("UpdateINTkDet")
        .Do([field](Window& w) { EXPECT_EQ(w.focus(), w.Id(field)); })
        .Press("?OK")
        .Answer("&OK")
        .Do([field](Window& w) { EXPECT_EQ(w.focus(), w.Id(field)); })
        .Press("?CANCEL")
        .ExpectClose(2);
    EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 2);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(LastMessage(), std::pair(std::string(c.message), std::string("Not On File")));
    EXPECT_TRUE(Lines(Set(), ticket_).empty());
    EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(0));
  }
  ExpectInvariant();
}

// A job line's cost code: the number alone takes the cost type "M", a trailing digit its letter; an
// inactive budget line is refused and cleared; the lookup button and F2 open the job's budget lines;
// the description stays while other fields are entered and the line keeps the code.
TEST_P(TicketEntry, TheLineFormCompletesAndChecksTheCostCode) {
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "NUT")
      .Type("?INTD:LocationFrom", "MAIN")
      .Type("?INTD:BinFrom", "A1")
      .Type("?INTD:Quantity", "2")
      .Choose("?INTD:Type", "Job")
      .Type("?INTD:JobID", "J100")
      .Type("?INTD:CostCode", "16200")
      .Answer("&OK")  // inactive
      .Do(Shows("?INTD:CostCode", ""))
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:CostCode")); })
      .Type("?INTD:CostCode", "161002")  // "2" is the letter M
      .Do(Shows("?INTD:CostCode", "16100M"))
      .Do(Shows("?LOC:ToDesc2", "Rough-in labour"))
      .Type("?INTD:Quantity", "3")
      .Do(Shows("?LOC:ToDesc2", "Rough-in labour"))
      .KeyOn("?INTD:CostCode", "F2Key");
  driver_.In("BrowseJCCost").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTkDet").Press("?LookupCostCode");
  driver_.In("BrowseJCCost").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTkDet").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Cannot Select Inactive Cost Code");
  EXPECT_EQ(driver_.messages()[0].request.text, "Cost Code 16200M - Old work|has been marked inactive.");
  const std::vector<domain::TicketLine> lines = Lines(Set(), ticket_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].CostCode.str(), "16100M");
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(3));
  ExpectInvariant();
}

// The ticket's line defaults: a typed id not on file opens its lookup; OK refuses a default not on
// file before anything else; a line primed with such a default is refused at its own OK; F2 and the
// lookup button open the lookup directly.
TEST_P(TicketEntry, TheTicketFormRefusesDefaultsNotOnFile) {
  const BadId cases[] = {
      {"Location", "?INT:DefaultLocFrom", "NORTH", "BrowseINLoc", "Location NORTH is not on file."},
      {"Location", "?INT:DefaultLocTo", "NORTH", "BrowseINLoc", "Location NORTH is not on file."},
      {"Job", "?INT:DefaultJobID", "NOPE", "BrowseJCHeader", "Job NOPE is not on file."},
      {"Equipment", "?INT:DefaultEquipmentID", "NOPE", "BrowseEQHeader", "Equipment NOPE is not on file."},
      {"GL Account", "?INT:DefaultAccount", "9999", "BrowseGLMaster", "GL Account 9999 is not on file."},
  };
  const std::int64_t headers = Rows<pd::INTICKETRecord>(Set().headerSchema());
  for (const BadId& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string field = c.field;
    driver_.In("UpdateINTicket").Choose("?INT:DefaultType", c.type).Type(c.field, c.bad);
    driver_.In(c.lookup).Press("?Close").ExpectClose(2);
    driver_.In("UpdateINTicket")
        .Do([field](Window& w) { EXPECT_EQ(w.focus(), w.Id(field)); })
        .Press("?OK")
        .Answer("&OK")
        .Do([field](Window& w) { EXPECT_EQ(w.focus(), w.Id(field)); })
        .KeyOn(c.field, "F2Key");
    driver_.In(c.lookup).SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
    driver_.In("UpdateINTicket").Do([field](Window& w) { EXPECT_NE(core::Clip(w.Screen(w.Id(field))), ""); });
    driver_.Press("?CANCEL").ExpectClose(2);
    EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    ASSERT_FALSE(driver_.messages().empty());
    EXPECT_EQ(driver_.messages().back().request.text, c.message);
    EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), headers);
  }

  // The default that stays wrong reaches the new line, whose OK refuses it.
  driver_.In("UpdateINTicket").Type("?INT:DefaultLocFrom", "NORTH");
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?INSERTDETAIL");
  driver_.In("UpdateINTkDet")
      .Do(Shows("?INTD:LocationFrom", "NORTH"))
      .Type("?INTD:ItemID", "NUT")
      .Type("?INTD:Quantity", "1")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?CALLLOOKUP");
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.text, "Location NORTH is not on file.");
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(0));
  EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), headers);
  ExpectInvariant();
}

// The assembly form: a typed item, location or area not on file opens its lookup; OK refuses a place
// not on file; a component short at its area asks the negative-quantity question, No stops the OK;
// the second set asks before cancelling when the user wants it.
TEST_P(TicketEntry, TheAssemblyFormChecksWhatItBuildsAndWhere) {
  AddComponent("KIT", "NUT", 2);
  pd::GLO.CONFIRMCANCEL = 1;
  HeaderBuffer().Type = "A";
  driver_.In("UpdateINAsHd").Type("?INAH:ItemID", "NOPE");
  driver_.In("BrowseINMaster").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINAsHd")
      .Do([](Window& w) {
        EXPECT_EQ(w.focus(), w.Id("?INAH:ItemID"));
        EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).list->RowCount(), 0);
      })
      .Type("?INAH:ItemID", "KIT")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).list->RowCount(), 1); })
      .Type("?INAH:Location", "NORTH");
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINAsHd").Type("?INAH:Bin", "Z9");
  driver_.In("BrowseINBin").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINAsHd")
      .Press("?OK")
      .Answer("&OK")  // the location
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INAH:Location")); })
      .KeyOn("?INAH:Location", "F2Key");
  driver_.In("BrowseINLoc").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINAsHd")
      .Do(Shows("?INAH:Location", "MAIN"))
      .Press("?OK")
      .Answer("&OK")  // the area
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INAH:Bin")); })
      .Type("?INAH:Bin", "A1")
      .Press("?OK")
      .Answer("&No");  // NUT has no stock where its line takes it from
  if (GetParam() == 1) driver_.Press("?CANCEL").Answer("&No");
  driver_.Press("?CANCEL");
  if (GetParam() == 1) driver_.Answer("&Yes");
  driver_.ExpectClose(2);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::vector<ui::AskedMessage>& m = driver_.messages();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0].request.text, "Location NORTH is not on file.");
  EXPECT_EQ(m[1].request.text, "Area Z9 is not on file.");
  EXPECT_EQ(m[2].request.title, "Confirm Selection");
  EXPECT_EQ(
      m[2].request.text,
      "This assembly requires item NUT in a quantity of 2 from area  in location .  However, this area and "
      "location shows an available quantity of 0.  Picking from this area will result in a NEGATIVE "
      "QUANTITY at this area!||Are you CERTAIN you wish to pick from this location and area?");
  EXPECT_EQ(m.size(), GetParam() == 1 ? 5u : 3u);
  EXPECT_EQ(Rows<pd::INASHDRecord>(Set().assemblySchema()), 0);
  EXPECT_EQ(Rows<pd::INTKDETBRecord>(Set().lineSchema()), 0);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(0));
  ExpectInvariant();
}

// The ticket form's own entries: the date takes the calendar and the date keys; the number pad
// chooses the default destination kind; the notes tab adds, changes and deletes the ticket's notes
// and the Notes... button lists them under the ticket's title. The date is stored at OK.
TEST_P(TicketEntry, TheTicketFormKeepsItsNotesDatesAndDefaultKind) {
  StoreLine(Set(), ticket_, "NUT", "MAIN", "A1", "1");
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ticket_), data::Status::kOk);
  files.header().TicketNumber = "T-41";
  files.header().Date = core::MakeDate(3, 10, 2026);
  ASSERT_EQ(files.Headers().Update(), data::Status::kOk);
  HeaderBuffer() = files.header();
  auto date = [](Window& w) { return std::get<std::int64_t>(w.Value(w.Id("?INT:Date"))); };
  const std::int64_t march10 = core::MakeDate(3, 10, 2026).value;
  driver_.In("UpdateINTicket")
      .Focus("?INT:Date")
      .Key(ui::key::kPadPlus)
      .Do([&](Window& w) { EXPECT_EQ(date(w), march10 + 1); })
      .Press("?POPCALENDAR")
      .AnswerDate(core::MakeDate(4, 2, 2026))
      .Do([&](Window& w) { EXPECT_EQ(date(w), core::MakeDate(4, 2, 2026).value); })
      .Focus("?INT:DefaultType")
      .Key(ui::key::kPad5)  // "Job"
      .Do([](Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?INT:DefaultJobID")));
        EXPECT_TRUE(w.IsVisible(w.Id("?CALLLOOKUP:3")));
        EXPECT_FALSE(w.IsVisible(w.Id("?INT:DefaultLocTo")));
      })
      .Key(ui::key::kPad1)  // "Location"
      .Do([](Window& w) { EXPECT_TRUE(w.IsVisible(w.Id("?INT:DefaultLocTo"))); })
      .Press("?TAB3")
      .Press("?INSERTNOTE");
  driver_.In("UpdateNotes")
      .Type("?NOTE:Heading", "Dock")
      .Type("?NOTE:Note", "North door")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:3")).list->RowCount(), 1); })
      .Press("?CHANGENOTE");
  driver_.In("UpdateNotes").Type("?NOTE:Heading", "Dock 2").Press("?OK").ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:3")).list->Row(0).cells[1].text, "Dock 2"); })
      .Press("?NOTES");
  driver_.In("BrowseNote")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Notes for Unposted Inventory Pick Ticket T-41");
        EXPECT_EQ(w.Ctl("?Browse:1").list->RowCount(), 1);
      })
      .Press("?Insert");
  driver_.In("UpdateNotes").Type("?NOTE:Heading", "Second").Press("?OK").ExpectClose(1);
  driver_.In("BrowseNote").Press("?Close").ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:3")).list->RowCount(), 2); })
      .SelectRow("?LIST:3", 1)
      .Press("?DELETENOTE")
      .Answer("&No")
      .Press("?DELETENOTE")
      .Answer("&Yes")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:3")).list->RowCount(), 1); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kChange), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(files.FetchHeader(ticket_), data::Status::kOk);
  EXPECT_EQ(files.header().Date, core::MakeDate(4, 2, 2026));
  EXPECT_EQ(Rows<pd::NOTESRecord>(pd::NOTESSchema()), 1);
  ExpectInvariant();
}

// Repetitive insert on the batch: a completed new line (and a new component line) is followed by
// the next one, primed afresh from the ticket's defaults; each completed line keeps its commitment.
TEST_P(TicketEntry, RepetitiveInsertStartsTheNextLineAfterEachCompletedOne) {
  pd::INB.ReInsert = 1;
  HeaderBuffer().DefaultLocFrom = "MAIN";
  for (const char* qty : {"2", "3"}) {
    driver_.In("UpdateINTkDet")
        .Do(Shows("?INTD:ItemID", ""))
        .Do(Shows("?INTD:LocationFrom", "MAIN"))
        .Type("?INTD:ItemID", "NUT")
        .Type("?INTD:BinFrom", "A1")
        .Type("?INTD:Quantity", qty)
        .Type("?INTD:LocationTo", "EAST")
        .Type("?INTD:BinTo", "B1")
        .Press("?OK");
  }
  driver_.In("UpdateINTkDet").Do(Shows("?INTD:Quantity", "")).Press("?CANCEL").ExpectClose(2);
  Call(LineProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Lines(Set(), ticket_).size(), 2u);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(5));

  // Component lines of an assembly the same way.
  const std::uint32_t kit = StoreAssembly(Set(), ticket_, "KIT", "2");
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  (GetParam() == 0 ? pd::INAH : pd::INAHB) = files.assembly();
  for (int i = 0; i < 2; ++i) {
    driver_.In("UpdateINTkDetA")
        .Type("?INTD:ItemID", "NUT")
        .Type("?INTD:LocationFrom", "MAIN")
        .Type("?INTD:BinFrom", "A1")
        .Type("?INTD:Quantity", "1")
        .Press("?OK");
  }
  driver_.In("UpdateINTkDetA").Press("?CANCEL").ExpectClose(2);
  Call(GetParam() == 0 ? &UpdateINTkDetA : &UpdateINTkDetBA, ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(files.LinesOfAssembly(kit).size(), 2u);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(9));
  ExpectInvariant();
}

// Repetitive insert of tickets: the next new ticket's destination type is blank, and it shows the
// destination field and prompt of a blank type, as the first new ticket did, not the previous one's.
TEST_P(TicketEntry, ARepeatedNewTicketShowsTheDestinationOfItsBlankType) {
  pd::INB.ReInsert = 1;
  auto destination = [](Window& w) {
    std::string shown;
    for (const char* f :
         {"?INT:DefaultLocTo", "?INT:DefaultJobID", "?INT:DefaultEquipmentID", "?INT:DefaultAccount"}) {
      if (w.IsVisible(w.Id(f))) shown += f;
    }
    return core::Clip(w.Ctl(w.Id("?DefaultToPrompt")).text) + " " + shown;
  };
  std::string first;
  driver_.In("UpdateINTicket").Do([&](Window& w) { first = destination(w); });
  EnterNewTicketFirstLine(false);
  driver_.In("UpdateINTkDet").Press("?CANCEL").ExpectClose(2);
  driver_.In("UpdateINTicket")
      .Choose("?INT:DefaultType", "Job")
      .Do([&](Window& w) { EXPECT_EQ(destination(w), "Job ID: ?INT:DefaultJobID"); })
      .Press("?OK")
      .Do([&](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INT:DefaultType"))), "");
        EXPECT_EQ(destination(w), first);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(first, "Location ID: ?INT:DefaultLocTo");
  ExpectInvariant();
}

// The assemblies tab's tags: Space or a click in the tag column tags the highlighted assembly,
// "&Rev tags" reverses them,
// "sho&W tags" cycles Show All / Showing Tagged / Showing UnTagged; Insert adds on the showing tab;
// OK stores the filled tags.
TEST_P(TicketEntry, TheAssembliesTabTagsReversesAndFilters) {
  const std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  std::vector<std::uint32_t> kits;
  for (const char* item : {"KIT", "BOLT", "NUT"}) {
    kits.push_back(StoreAssembly(Set(), ticket, item, "1"));
    StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "1", kits.back());
  }
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  HeaderBuffer() = files.header();
  auto rows = [](int n) { return [n](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:2")).list->RowCount(), n); }; };
  auto label = [](const char* text) {
    return [text](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?DASSHOWTAG:2")).text, text); };
  };
  // The tag column shows a checked box (icon 2) on a tagged row, an empty one (icon 1) otherwise.
  auto mark = [](int row, bool tagged) {
    return [row, tagged](Window& w) {
      const ui::ListCell& cell = w.Ctl(w.Id("?LIST:2")).list->Row(row - 1).cells[0];
      EXPECT_EQ(cell.icon, tagged ? 2 : 1);
      EXPECT_EQ(cell.text, "");
    };
  };
  driver_.In("UpdateINTicket")
      .Do(label("Show All"))
      .Do([](Window& w) {
        EXPECT_EQ(w.Ctl(w.Id("?LIST:2")).iconTable,
                  (std::vector<std::string>{"", "~checkoff.ico", "~checkon.ico"}));
      })
      .SelectRow("?LIST:2", 1)
      .KeyOn("?LIST:2", "Space")
      .Do(mark(1, true))
      // A click in the tag column tags as Space does; a click elsewhere on the row only selects it.
      .ClickCell("?LIST:2", 2, 2)
      .Do(mark(2, false))
      .ClickCell("?LIST:2", 2, 1)
      .Do(mark(2, true))
      .ClickCell("?LIST:2", 2, 1)
      .Do(mark(2, false))
      .Press("?DASREVTAG:2")
      .Press("?DASSHOWTAG:2")
      .Do(label("Showing Tagged"))
      .Do(rows(2))
      .Press("?DASSHOWTAG:2")
      .Do(label("Showing UnTagged"))
      .Do(rows(1))
      .Press("?DASSHOWTAG:2")
      .Do(label("Show All"))
      .Do(rows(3))
      .Key(ui::key::kInsert);
  driver_.In("UpdateINAsHd")
      .Do([](Window& w) { EXPECT_EQ(w.title.rfind("Adding an Assembly Ticket", 0), 0u); })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Do(rows(3)).Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kChange), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  int filled = 0;
  for (const domain::AssemblyHeader& a : files.AssembliesOf(ticket)) filled += a.Filled != 0 ? 1 : 0;
  EXPECT_EQ(filled, 2);
  ExpectInvariant();
}

// A bundle line has its source like any line; its destination notes say where its components go: to
// the destination location, or, on a job, under the line's cost code unless a component has its own.
TEST_P(TicketEntry, ABundleLineShowsWhereItsComponentsGo) {
  AddItem("PACK");
  {
    pd::INMASTERRecord item;
    data::FileManager file(pd::INMASTERSchema(), item);
    item.ItemID = "PACK";
    ASSERT_EQ(file.TryFetch("KeyItemID"), data::Status::kOk);
    item.AssemblyType = "B";
    item.DistributeComponents = 1;
    ASSERT_EQ(file.Update(), data::Status::kOk);
  }
  auto visible = [](bool source, bool move, bool costCode) {
    return [=](Window& w) {
      EXPECT_EQ(w.IsVisible(w.Id("?SourceGroup")), source);
      EXPECT_EQ(w.IsVisible(w.Id("?BundleMovePrompt")), move);
      EXPECT_EQ(w.IsVisible(w.Id("?BundleCostCodePrompt")), costCode);
    };
  };
  driver_.In("UpdateINTkDet")
      .Do(visible(true, false, false))
      .Type("?INTD:ItemID", "PACK")
      .Do(visible(true, true, false))
      .Choose("?INTD:Type", "Job")
      .Do(visible(true, false, true))
      .Choose("?INTD:Type", "GL Account")
      .Do(visible(true, false, false))
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(Lines(Set(), ticket_).empty());
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
