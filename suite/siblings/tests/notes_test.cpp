// Notes of a record: the note form, the notes list of an owner and printing them.
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;
using plrdata::NOTE;

// Runs the note form, the notes list and the print window from queued scripts, then checks what
// reached the NOTES file or the recording printer. JOBFIELD and REPORTFILTER carry the owner of
// the notes into each window, so they are set before the call. The helpers and the windows share
// one NOTE record buffer, which is why the tests fetch a note again before changing or deleting
// it.
class NotesTest : public SiblingsTest {
 protected:
  // Leaves the inserted record in NOTE, so its RecordID can be read until the next call clears the
  // buffer. A failed insert is reported, but the ASSERT leaves only this helper and the test runs
  // on.
  void AddNote(const char* file, const char* owner, int day, const char* heading, const char* text) {
    Access.NOTES.Clear();
    NOTE.Filename = file;
    NOTE.EntityID = owner;
    NOTE.Date = core::MakeDate(3, day, 2025);
    NOTE.Heading = heading;
    NOTE.Note = text;
    ASSERT_EQ(Access.NOTES.Insert(), data::Status::kOk);
  }
  // Fixes the first two key parts, file and owner, and collects what follows in key order. It
  // moves the shared NOTE buffer.
  std::vector<std::string> Headings(const char* file, const char* owner) {
    std::vector<std::string> out;
    Access.NOTES.Clear();
    NOTE.Filename = file;
    NOTE.EntityID = owner;
    Access.NOTES.SetPrefix("KeyEntityID", 2);
    while (Access.NOTES.TryNext() == data::Status::kOk) out.push_back(NOTE.Heading.str());
    return out;
  }
};

TEST_F(NotesTest, TheNoteFormAddsChangesAndDeletesNotesOfItsOwner) {
  plrdata::JOBFIELD = "INMaster";
  plrdata::REPORTFILTER = "CONDUIT-EMT-075-10FT-GALV";  // 25 characters, kept whole
  driver_.In("UpdateNotes")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?NOTE:Date")), "3/14/25"); })
      .Type("?NOTE:Heading", "Supplier")
      .Type("?NOTE:Note", "Order in full bundles.\r\nNo partials.")
      .Press("?OK")
      .ExpectClose(1);
  // The number passed picks the work: 1 adds, 2 changes and 3 deletes. The result is 1 when it was
  // done and 2 when the form was cancelled.
  EXPECT_EQ(Call(UPDATENOTES, 1), 1);
  EXPECT_EQ(NOTE.Note.str(), "Order in full bundles.\r\nNo partials.");
  EXPECT_EQ(NOTE.Filename.str(), "INMaster");
  EXPECT_EQ(NOTE.EntityID.str(), "CONDUIT-EMT-075-10FT-GALV");
  EXPECT_EQ(Headings("INMaster", "CONDUIT-EMT-075-10FT-GALV"), std::vector<std::string>{"Supplier"});
  // Loads the owner's only note into the buffer, which is the record the change form then edits.
  ASSERT_EQ(Access.NOTES.Fetch("KeyEntityID"), data::Status::kOk);

  driver_.In("UpdateNotes").Type("?NOTE:Heading", "Supplier note").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(UPDATENOTES, 2), 1);
  EXPECT_EQ(Headings("INMaster", "CONDUIT-EMT-075-10FT-GALV"), std::vector<std::string>{"Supplier note"});
  ASSERT_EQ(Access.NOTES.Fetch("KeyEntityID"), data::Status::kOk);

  // A read-only user cannot save.
  plrdata::INREADONLY = 1;
  // OK is refused with a message and the form stays open, so the script has to leave it with
  // Cancel.
  driver_.In("UpdateNotes")
      .Type("?NOTE:Heading", "Changed")
      .Press("?OK")
      .Answer(1)
      .Press("?Cancel")
      .ExpectClose(2);
  EXPECT_EQ(Call(UPDATENOTES, 2), 2);
  EXPECT_EQ(driver_.messages().back().request.title, "Insufficient Access");
  plrdata::INREADONLY = 0;

  // Delete works on the note in the buffer without showing the form.
  Access.NOTES.Clear();
  // Reads the stored note again, so the delete does not depend on what the cancelled form left in
  // the buffer.
  NOTE.Filename = "INMaster";
  NOTE.EntityID = "CONDUIT-EMT-075-10FT-GALV";
  ASSERT_EQ(Access.NOTES.Fetch("KeyEntityID"), data::Status::kOk);
  EXPECT_EQ(Call(UPDATENOTES, 3), 1);
  EXPECT_TRUE(Headings("INMaster", "CONDUIT-EMT-075-10FT-GALV").empty());
}

TEST_F(NotesTest, TheNotesListShowsOneOwnersNotesAndAddsToThem) {
  AddNote("INTicket", "41", 12, "Later", "Second");
  AddNote("INTicket", "41", 10, "Earlier", "First line\r\nsecond line");
  // This owner starts with "41" and the next note has the same owner number in another file;
  // neither may show in the list for ticket 41.
  AddNote("INTicket", "410", 11, "Other ticket", "x");
  AddNote("INMaster", "41", 11, "Other file", "x");
  plrdata::JOBFIELD = "INTicket";
  // The owner takes the first 15 characters and the window title follows: "41", 13 spaces, then
  // the title from character 16.
  plrdata::REPORTFILTER = core::PadRight("41", 15) + "Notes for Unposted Inventory Pick Ticket 1041";
  driver_.In("BrowseNote")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Notes for Unposted Inventory Pick Ticket 1041");
        // Rows run by date, 10 March before 12 March, although the later note was added first. The
        // line break in the text shows as one space.
        const ui::ListData* rows = w.Ctl("?Browse:1").list;
        ASSERT_EQ(rows->RowCount(), 2);
        EXPECT_EQ(rows->Row(0).cells[1].text, "Earlier");
        EXPECT_EQ(rows->Row(0).cells[2].text, "First line second line");
        EXPECT_EQ(rows->Row(1).cells[1].text, "Later");
      })
      .Press("?Insert");
  // Insert opens the note form on top of the list, so its script stands between the two parts of
  // the list's script.
  driver_.In("UpdateNotes").Type("?NOTE:Heading", "Added").Press("?OK").ExpectClose(1);
  driver_.In("BrowseNote")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").list->RowCount(), 3); })
      .Press("?Close")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSENOTE), 1);
  // The key gives the notes in the order they were added, unlike the list window, which sorts by
  // date.
  EXPECT_EQ(Headings("INTicket", "41"), (std::vector<std::string>{"Later", "Earlier", "Added"}));

  // A read-only user is refused Add and Delete.
  plrdata::INREADONLY = 1;
  plrdata::REPORTFILTER = core::PadRight("41", 15) + "Notes";
  // Both refusals show a message that needs an answer, and the list stays open after each. A row
  // is selected first so that Delete has a note to work on.
  driver_.In("BrowseNote")
      .Press("?Insert")
      .Answer(1)
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer(1)
      .Press("?Close");
  EXPECT_EQ(Call(BROWSENOTE), 1);
  EXPECT_EQ(Headings("INTicket", "41").size(), 3u);
}

TEST_F(NotesTest, PrintingSendsTheChosenNotesToThePrinter) {
  AddNote("INMaster", "BOLT-10", 10, "Supplier", "Order from Acme.");
  AddNote("INMaster", "BOLT-10", 12, "Pricing", "Price rises in May.");
  // Has to be read here, while the buffer still holds the Pricing note; the next AddNote replaces
  // it.
  const std::int32_t tagged = static_cast<std::int32_t>(NOTE.RecordID);
  AddNote("INMaster", "NUT-4", 11, "Not this one", "x");

  plrdata::JOBFIELD = "INMaster";
  plrdata::REPORTFILTER = "BOLT-10";
  // No note is tagged yet, so the Tagged choice is disabled.
  driver_.In("LimitPrintNotes")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?Which:Tagged"))); })
      .Press("?Print")
      .ExpectClose(1);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 1);
  ASSERT_EQ(desktop_.printed().size(), 1u);
  const std::string all = desktop_.printed()[0].dump;
  // The quotes are part of what is searched for, so each text has to begin and end there and not
  // be a piece of a longer one.
  for (const char* t :
       {"\"Notes for INMaster BOLT-10\"", "\"Supplier\"", "\"Order from Acme.\"", "\"Pricing\""}) {
    EXPECT_NE(all.find(t), std::string::npos) << t << "\n" << all;
  }
  EXPECT_EQ(all.find("Not this one"), std::string::npos);

  // Tagged notes only, and a date range that leaves none.
  plrdata::TAGQUE2 = {tagged};
  // With a tagged note the window starts on the Tagged choice, so the script only presses Print.
  driver_.In("LimitPrintNotes")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?Which")), "T"); })
      .Press("?Print")
      .ExpectClose(1);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 1);
  const std::string onlyTagged = desktop_.printed()[1].dump;
  EXPECT_NE(onlyTagged.find("\"Pricing\""), std::string::npos);
  EXPECT_EQ(onlyTagged.find("\"Supplier\""), std::string::npos);

  // The tag is still set, so the script switches to All. The notes are dated 10 and 12 March, so
  // starting from 13 March leaves none. The message is answered and the window stays open until
  // Cancel.
  driver_.In("LimitPrintNotes")
      .Type("?FromDate", "3/13/2025")
      .Press("?Which:All")
      .Press("?Print")
      .Answer(1)
      .Press("?Cancel")
      .ExpectClose(2);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 2);
  EXPECT_EQ(driver_.messages().back().request.text, "There are no notes to print.");
  EXPECT_EQ(desktop_.printed().size(), 2u);
}

}  // namespace
}  // namespace plr::siblings::testing
