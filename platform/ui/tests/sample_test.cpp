// The sample module played through the scripted driver: the list and its form over a real file.
#include "platform/ui/data_adapter.h"
#include "platform/ui/tests/sample_fixture.h"

namespace plr::ui::sample {
namespace {

// column counts from 1 while cells count from 0. Only the rows the list holds at the moment are
// collected, which is the whole result for these few parts.
std::vector<std::string> Column(Window& w, const char* list, int column) {
  std::vector<std::string> out;
  const Control& c = w.Ctl(list);
  for (int i = 0; i < c.list->RowCount(); ++i)
    out.push_back(c.list->Row(i).cells[static_cast<std::size_t>(column - 1)].text);
  return out;
}

std::string Highlighted(Window& w, int column = 1) {
  const Control& c = w.Ctl("?Browse:1");
  // A selected value of 0 means no row is highlighted, and Row(-1) must not be asked for.
  if (c.selected == 0) return "";
  return c.list->Row(c.selected - 1).cells[static_cast<std::size_t>(column - 1)].text;
}

class SampleModule : public SampleTest {
 protected:
  void SetUp() override {
    SampleTest::SetUp();
    // These take record ids 1 to 4. OLD is inactive, so the list shows three parts until inactive
    // ones are asked for; WASHER is the only one of kind "B".
    AddPart("BOLT", "Hex Bolt", 10);
    AddPart("NUT", "Hex Nut", 25);
    AddPart("OLD", "Old Washer", 0, false);
    AddPart("WASHER", "Flat Washer", 7, true, "B");
  }
};

// The script goes from the list to the form and back, so the list is named again for the steps
// after the form closes. The code and name are typed in lower case and must come back as "NAIL"
// and "Common Nail".
TEST_F(SampleModule, InsertThroughTheFormRefreshesTheListOnTheNewPart) {
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT", "NUT", "WASHER"}));
      })
      .Press("?Insert");
  driver_.In("UpdateSample")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Adding a Part");
        // Nothing has been typed yet; the 1 comes from PrimeFields.
        EXPECT_EQ(w.Screen(w.Id("?SAM:Active")), "1");
      })
      .Type("?SAM:Code", "nail")
      .Type("?SAM:Name", "common nail")
      .Type("?SAM:Qty", "12.5")
      .Press("?Kind:Bundle")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT", "NAIL", "NUT", "WASHER"}));
        // The list must find the new part at its place in key order, between BOLT and NUT, and not
        // merely keep the old row number.
        EXPECT_EQ(Highlighted(w), "NAIL");
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Read back from the file, so the checks do not depend on what the windows showed.
  auto nail = Part("NAIL");
  ASSERT_TRUE(nail);
  EXPECT_EQ(nail->Name.str(), "Common Nail");
  EXPECT_EQ(nail->Qty, core::Decimal::FromString("12.5"));
  EXPECT_EQ(nail->Kind.str(), "B");
  EXPECT_EQ(env_.Response(), 1);
}

// Row 2 is NUT, as rows count from 1 in the script. The Notes tab is pressed before typing because
// that field lies on it.
TEST_F(SampleModule, ChangeWritesTheFormAndKeepsTheRowHighlighted) {
  driver_.In("BrowseSample").SelectRow("?Browse:1", 2).Press("?Change");
  driver_.In("UpdateSample")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Changing a Part  (Hex Nut)");
        EXPECT_FALSE(w.IsEnabled(w.Id("?SAM:Code")));
      })
      .Type("?SAM:Qty", "30")
      .Press("?Tab:Notes")
      .Type("?SAM:Notes", "Zinc plated")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(Highlighted(w), "NUT");
        EXPECT_EQ(Highlighted(w, 3), "30.00");
        // Row(1) is the second row, NUT. Its tip is filled from the notes, so a new tip shows that
        // the row was read again after the save.
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(1).cells[1].tip, "Zinc plated");
      })
      .Key("F10Key");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Part("NUT")->Qty, core::Decimal(30));
  EXPECT_EQ(Part("NUT")->Notes.str(), "Zinc plated");
}

// Asks twice, by the button and by the Delete key. The first answer keeps BOLT and its highlight;
// after the second the highlight passes to NUT, the row that followed it.
TEST_F(SampleModule, DeleteAsksFirstAndNoKeepsThePart) {
  driver_.In("BrowseSample").SelectRow("?Browse:1", 1).Press("?Delete").Answer("&No");
  driver_.In("BrowseSample")
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w), "BOLT"); })
      .KeyOn("?Browse:1", "DeleteKey")
      .Answer("&Yes");
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"NUT", "WASHER"}));
        EXPECT_EQ(Highlighted(w), "NUT");
      })
      .Press("?Close");
  BrowseSample();
  // One question for each request; the size is asserted because the next line indexes the list.
  ASSERT_EQ(driver_.messages().size(), 2u);
  const MessageRequest& ask = driver_.messages()[0].request;
  EXPECT_EQ(ask.text, "Are you sure you want to delete the highlighted record?");
  EXPECT_EQ(ask.title, "Confirm Delete");
  EXPECT_EQ(ask.icon, MessageIcon::kQuestion);
  EXPECT_FALSE(Part("BOLT"));
  EXPECT_TRUE(Part("NUT"));
}

// Works on the form's record directly, with no window. Delete compares the stored part with the
// image taken earlier, and the three results tell a changed part, a deleted one and a missing one
// apart.
TEST_F(SampleModule, DeleteRefusedWhenAnotherConnectionChangedThePart) {
  // The form's record as a form reads it: the row in the buffer, its image taken.
  auto& f = Files();
  FileManagerRecord record(f.SAMPLE);
  f.SAM.Code = "BOLT";
  ASSERT_EQ(f.SAMPLE.Fetch("KeyCode"), data::Status::kOk);
  // The image must be taken before the other thread saves, or there would be no difference to
  // find.
  record.TakeSnapshot();
  // Another user (another thread has its own connection and buffers) saves the part first.
  std::thread other([] {
    // Inside the thread Files() answers that thread's own buffer, so the test's buffer keeps the
    // old values.
    auto& theirs = Files();
    theirs.SAM.Code = "BOLT";
    ASSERT_EQ(theirs.SAMPLE.Fetch("KeyCode"), data::Status::kOk);
    theirs.SAM.Name = "Carriage Bolt";
    ASSERT_EQ(theirs.SAMPLE.Update(), data::Status::kOk);
  });
  // Joining here makes sure the other save is complete before the delete is tried.
  other.join();
  std::string error;
  // Refused: the part stays in the file. The next Delete succeeds without another TakeSnapshot, so
  // the refusal also renews the image.
  EXPECT_EQ(record.Delete(&error), FormFile::Result::kChanged);
  ASSERT_TRUE(Part("BOLT"));
  EXPECT_EQ(f.SAM.Name.str(), "Carriage Bolt");  // the buffer shows the part as stored
  // As stored now, the part is deleted.
  EXPECT_EQ(record.Delete(&error), FormFile::Result::kOk) << error;
  EXPECT_FALSE(Part("BOLT"));
  // Deleted meanwhile by the other user: the form hears the record is gone.
  f.SAM.Code = "NUT";
  ASSERT_EQ(f.SAMPLE.Fetch("KeyCode"), data::Status::kOk);
  // A new image is needed, since the last one belonged to BOLT.
  record.TakeSnapshot();
  std::thread remover([] {
    auto& theirs = Files();
    theirs.SAM.Code = "NUT";
    ASSERT_EQ(theirs.SAMPLE.Fetch("KeyCode"), data::Status::kOk);
    ASSERT_EQ(theirs.SAMPLE.Delete(), data::Status::kOk);
  });
  remover.join();
  // A part that no longer exists is reported as gone, not as changed.
  EXPECT_EQ(record.Delete(&error), FormFile::Result::kGone);
}

// Runs the list four times: select by button, select by double click, close while selecting, and a
// plain run without a request.
TEST_F(SampleModule, LookupSelectLeavesTheRowInTheBufferAndCloseAnswersCancelled) {
  driver_.In("BrowseSample")
      .Do([](Window& w) { EXPECT_TRUE(w.IsVisible(w.Id("?Select:2"))); })
      .SelectRow("?Browse:1", 3)
      .Press("?Select:2")
      .ExpectClose(1);
  env_.SetRequest(request::kSelect);
  // Emptied first, so the values checked afterwards can only come from the selection.
  Files().SAMPLE.Clear();
  BrowseSample();
  EXPECT_EQ(env_.Response(), 1);
  // Row 3 is WASHER because the inactive OLD is not listed.
  EXPECT_EQ(Files().SAM.Code.str(), "WASHER");
  EXPECT_EQ(Files().SAM.Name.str(), "Flat Washer");

  driver_.In("BrowseSample").DoubleClickRow("?Browse:1", 2).ExpectClose(1);
  // Set again before each run that needs it; the last run leaves it out and finds the Select
  // button hidden.
  env_.SetRequest(request::kSelect);
  BrowseSample();
  EXPECT_EQ(Files().SAM.Code.str(), "NUT");

  driver_.In("BrowseSample").Press("?Close").ExpectClose(2);
  env_.SetRequest(request::kSelect);
  BrowseSample();
  EXPECT_EQ(env_.Response(), 2);

  driver_.In("BrowseSample")
      .Do([](Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?Select:2"))); })
      .Press("?Close");
  BrowseSample();
  // One driver plays all four scripts, so a single check at the end covers them.
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Insert, Change, the Delete key and a double click are all tried on a list opened for viewing.
TEST_F(SampleModule, ViewModeOpensNoFormAndTheFormWritesNothing) {
  driver_.In("BrowseSample")
      .Press("?Insert")
      .Press("?Change")
      .Key("DeleteKey")
      .DoubleClickRow("?Browse:1", 1)
      .Press("?Close")
      .ExpectClose(1);
  env_.SetRequest(request::kView);
  BrowseSample();
  // Had any of them opened the form, its name would stand here too.
  EXPECT_EQ(driver_.opened(), (std::vector<std::string>{"BrowseSample"}));
  EXPECT_TRUE(driver_.messages().empty());

  Files().SAM.Code = "BOLT";
  // The form is run directly this time, so the test puts the record in the buffer as the list
  // would.
  ASSERT_EQ(Files().SAMPLE.Fetch("KeyCode"), data::Status::kOk);
  driver_.In("UpdateSample")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Viewing a Part");
        EXPECT_FALSE(w.IsVisible(w.Id("?OK")));
      })
      .Type("?SAM:Name", "Changed")
      .Press("?Cancel")
      .ExpectClose(2);
  env_.SetRequest(request::kView);
  UpdateSample();
  // The typed "Changed" must not have reached the file.
  EXPECT_EQ(Part("BOLT")->Name.str(), "Hex Bolt");
}

// The first answer returns to the form with the typed code intact; the second, after closing the
// window, lets it go. The form answers 2 for cancelled.
TEST_F(SampleModule, CancelWithConfirmationWithdrawsTheNewPart) {
  env_.options.confirmCancel = true;
  driver_.In("BrowseSample").Press("?Insert");
  driver_.In("UpdateSample")
      .Type("?SAM:Code", "SPRING")
      .Press("?Cancel")
      .Answer("&No")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?SAM:Code")), "SPRING"); })
      .Close()
      .Answer("&Yes")
      .ExpectClose(2);
  driver_.In("BrowseSample").Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_FALSE(Part("SPRING"));
  // The four parts of SetUp and nothing else.
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(driver_.messages()[0].request.title, "Confirm Cancel");
  // The number reserved for the withdrawn part is not handed out again.
  const std::uint32_t next = AddPart("CLIP", "Clip");
  // Ids 1 to 4 went to the parts of SetUp and 5 to the withdrawn one, so the next is 6.
  EXPECT_EQ(next, 6u);
}

// OK is pressed while the Notes tab is showing, so the form has to turn back to the first tab
// before it can put the focus on Name.
TEST_F(SampleModule, RequiredFieldLeftBlankKeepsTheFormOpenOnThatField) {
  driver_.In("BrowseSample").Press("?Insert");
  driver_.In("UpdateSample")
      .Type("?SAM:Code", "PIN")
      .Press("?Tab:Notes")
      .Press("?OK")
      .Answer(1)
      .Do([](Window& w) {
        EXPECT_EQ(w.focus(), w.Id("?SAM:Name"));
        EXPECT_EQ(w.Ctl("?Sheet").selected, 1);
      })
      .Type("?SAM:Name", "cotter pin")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseSample").Press("?Close");
  BrowseSample();
  // An assertion, since the next line reads the first message.
  ASSERT_FALSE(driver_.messages().empty());
  EXPECT_EQ(driver_.messages()[0].request.text, "A value is required for Name.");
  EXPECT_EQ(Part("PIN")->Name.str(), "Cotter Pin");
}

// The window version of a lost race: the other save falls between opening the form and pressing
// OK.
TEST_F(SampleModule, ChangeRefusedWhenAnotherConnectionChangedThePart) {
  driver_.In("BrowseSample").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateSample")
      .Type("?SAM:Qty", "99")
      .Do(
          [](Window&) {
            // Another user (another thread has its own connection and buffers) saves the part first.
            std::thread other([] {
              auto& f = Files();
              f.SAM.Code = "BOLT";
              ASSERT_EQ(f.SAMPLE.Fetch("KeyCode"), data::Status::kOk);
              f.SAM.Name = "Carriage Bolt";
              ASSERT_EQ(f.SAMPLE.Update(), data::Status::kOk);
            });
            // The step waits for the thread, so the other save is in the file before OK is
            // pressed.
            other.join();
          },
          "another connection changes the part")
      .Press("?OK")
      .Answer(1)
      .Do([](Window& w) {
        // The refused form shows the part as stored: the new name has arrived, and the typed 99
        // has given way to 10.00.
        EXPECT_EQ(w.Screen(w.Id("?SAM:Name")), "Carriage Bolt");
        EXPECT_EQ(w.Screen(w.Id("?SAM:Qty")), "10.00");
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseSample").Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages()[0].request.title, "Record Changed");
  auto bolt = Part("BOLT");
  EXPECT_EQ(bolt->Name.str(), "Carriage Bolt");
  // Only the other user's change was kept.
  EXPECT_EQ(bolt->Qty, core::Decimal(10));
}

TEST_F(SampleModule, CloseDownRefusedWhileTheProgramCannotCloseNow) {
  // While this is set, a close-down request is noted but the form stays open.
  env_.cantCloseNow = true;
  driver_.In("BrowseSample").Press("?Insert");
  driver_.In("UpdateSample")
      .CloseDown()
      .Do([&](Window& w) {
        EXPECT_TRUE(env_.mustClose);
        EXPECT_FALSE(w.closed);
        // Cleared from inside the script, so the second request goes through.
        env_.cantCloseNow = false;
      })
      .CloseDown()
      .ExpectClose(2);
  driver_.In("BrowseSample").CloseDown().ExpectClose(2);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The part being added was withdrawn when the form closed.
  EXPECT_EQ(Count(), 4);
  EXPECT_TRUE(driver_.messages().empty());  // closed without asking
}

TEST_F(SampleModule, FilterResetFieldLocatorRecordCountAndColours) {
  // Both options are set before the list opens, as its Init already looks at them to decide
  // whether the count is shown.
  env_.options.recordCounts = true;
  env_.options.listGreenBar = 0xE0FFE0;
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?RecordCount")), "3 Records");
        const ListData& rows = *w.Ctl("?Browse:1").list;
        // Every other row is barred, beginning with the first; -1 stands on the row between.
        EXPECT_EQ(rows.Row(0).cells[0].colours.bg, 0xE0FFE0);
        EXPECT_EQ(rows.Row(1).cells[0].colours.bg, -1);
        EXPECT_EQ(rows.Row(2).cells[3].icon, 2);  // a bundle
      })
      .Press("?ShowInactive")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT", "NUT", "OLD", "WASHER"}));
        EXPECT_EQ(w.Screen(w.Id("?RecordCount")), "4 Records");
        // OLD comes third in key order and lands on a barred row, so it shows the inactive text
        // colours and the bar together.
        const ListCell& old = w.Ctl("?Browse:1").list->Row(2).cells[1];
        EXPECT_EQ(old.colours.fg, 32768);
        EXPECT_EQ(old.colours.selectedFg, 65280);
        EXPECT_EQ(old.colours.bg, 0xE0FFE0);
      })
      .Focus("?Browse:1")
      .Key("N")
      .Key("U")
      .Do([](Window& w) {
        EXPECT_EQ(Highlighted(w), "NUT");
        // The locator gathers the keys typed so far. Two backspaces empty it again, so the "O"
        // that follows starts a new search and finds OLD.
        EXPECT_EQ(w.Screen(w.Id("?Locator")), "NU");
      })
      .Key("BSKey")
      .Key("BSKey")
      .Key("O")
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w), "OLD"); })
      .RightClick("?Browse:1", 1)
      .ChoosePopup("Change")
      .HeaderClick("?Browse:1", 2, kCtrlMod)
      .Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.popups().size(), 1u);
  // The separator is not counted: Add is 1, Change 2 and Export 3, the item marked with "~".
  EXPECT_TRUE(driver_.popups()[0].menu.Find(3)->disabled);
}

// Adds a row and then changes it, moving between the cells by keys alone. The grid has no filter,
// so its rows are BOLT, NUT, OLD and WASHER.
TEST_F(SampleModule, EditInPlaceAddsAndChangesRowsWithTheirKeys) {
  driver_.In("EditSampleInPlace")
      .SelectRow("?Browse:1", 2)
      .Press("?Insert")
      .Do([](Window& w) {
        // The new row opens right below the highlighted NUT, at row 3, with the focus in its first
        // editor.
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 3);
        EXPECT_EQ(w.focus(), w.Id("?Browse:1:EIP:1"));
      })
      .Type("?Browse:1:EIP:1", "rivet")
      .Key("TabKey")
      .Key("EnterKey")  // the name is required
      .Answer(1)
      .Type("?Browse:1:EIP:2", "pop rivet")
      .Key("TabKey")
      .Type("?Browse:1:EIP:3", "40")
      .Key("EnterKey")
      .Do([](Window& w) {
        // Find answers 0 for a control that does not exist: the editors are removed once the row
        // is saved.
        EXPECT_EQ(w.Find("?Browse:1:EIP:1"), 0);
        // Once saved, the row takes its place in key order after OLD. That is why Down from it
        // later reaches WASHER.
        EXPECT_EQ(Highlighted(w), "RIVET");
      })
      .Press("?Change")
      .Type("?Browse:1:EIP:3", "41")
      .Key("DownKey")  // saves and edits the next row
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w), "WASHER"); })
      .Key("EscKey")
      .Press("?Close");
  EditSampleInPlace();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  auto rivet = Part("RIVET");
  ASSERT_TRUE(rivet);
  EXPECT_EQ(rivet->Name.str(), "Pop Rivet");
  // The 41 of the later change, saved by the Down key, has replaced the 40 first entered.
  EXPECT_EQ(rivet->Qty, core::Decimal(41));
  EXPECT_EQ(driver_.messages()[0].request.text, "A value is required for Name.");
}

// Drags row 1 onto row 3 of the same list, then closes; the check is that the script plays to its
// end.
TEST_F(SampleModule, DragAndDropReachesTheList) {
  driver_.In("BrowseSample").DragDrop("?Browse:1", 1, "?Browse:1", 3).Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::ui::sample
