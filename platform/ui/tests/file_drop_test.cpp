// Drop lists and combos over a file, the toolbar driving a list and the window's resizer.
#include "platform/ui/file_drop.h"
#include "platform/data/view.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/tests/sample_fixture.h"

namespace plr::ui::sample {
namespace {

// Three lists read the same file, each through its own View and row source. C++ destroys members
// in reverse order, so the components go before the sources they use, and the sources before their
// views.
class PickPart : public WindowManager {
 public:
  PickPart() : WindowManager("PickPart") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow("PickPart") != Level::kBenign) return Level::kFatal;
    AddListClose(Id("?Close"));
    auto field = [](const char* f) { return BindField(SampleSchema(), f, &Files().SAM); };
    drop = std::make_unique<FileDrop>(*this, Id("?Part"), dropSource);
    drop->SetOrder("KeyCode");
    drop->AddField(field("Name"));
    // The list shows Name but stores Code: choosing "Flat Washer" puts "WASHER" in code.
    drop->SetTarget(BindVar(code), field("Code"));
    combo = std::make_unique<FileDropCombo>(*this, Id("?PartName"), comboSource);
    combo->SetOrder("KeyName");
    combo->AddField(field("Name"));
    // Shown and stored field are the same here, so typed text can stay as the value even when no
    // record has it.
    combo->SetTarget(BindVar(name), field("Name"));
    combo->SetAskProcedure(9);
    // Records what the combo asked for and adds no record; the test then checks that the typed
    // name is kept.
    SetProcedure(9, [this] {
      asked = env().Request();
      env().SetResponse(2);
    });
    browse = std::make_unique<Browse>(*this, Id("?Browse:1"), browseSource);
    browse->AddField(field("Code"));
    browse->AddSortOrder("KeyCode");
    toolbar = std::make_unique<Toolbar>(*this);
    toolbar->AddTarget(*browse);
    return Level::kBenign;
  }
  // The window's fields and the drops' targets share these two variables, so a choice can be read
  // straight from code and name.
  void BindControls() override {
    window().Bind("LOC:PartCode", BindVar(code));
    window().Bind("LOC:PartName", BindVar(name));
  }
  // Second of the three parts in code order (BOLT, NUT, WASHER), hence the expected selection 2.
  std::string code = "NUT";
  std::string name;
  int asked = -1;
  data::View dropView{Files().SAMPLE}, comboView{Files().SAMPLE}, browseView{Files().SAMPLE};
  ViewRowSource dropSource{dropView}, comboSource{comboView}, browseSource{browseView};
  std::unique_ptr<FileDrop> drop;
  std::unique_ptr<FileDropCombo> combo;
  std::unique_ptr<Browse> browse;
  std::unique_ptr<Toolbar> toolbar;
};

TEST_F(SampleTest, FileDropsToolbarAndResizer) {
  AddPart("BOLT", "Hex Bolt");
  AddPart("NUT", "Hex Nut");
  AddPart("WASHER", "Flat Washer");
  PickPart pick;
  driver_.In("PickPart")
      .Do([](Window& w) {
        EXPECT_EQ(w.Ctl("?Part").list->RowCount(), 3);
        EXPECT_EQ(w.Ctl("?Part").selected, 2);  // the target's value shows as chosen
        EXPECT_EQ(w.Screen(w.Id("?Part")), "Hex Nut");
      })
      .Choose("?Part", "Flat Washer")
      .Do([&](Window&) { EXPECT_EQ(pick.code, "WASHER"); })
      .Choose("?PartName", "Hex Bolt")
      .Do([&](Window&) { EXPECT_EQ(pick.name, "Hex Bolt"); })
      .Type("?PartName", "Lock Washer")
      .Do([&](Window&) {
        EXPECT_EQ(pick.asked, request::kInsert);  // not among the items: offered to the ask procedure
        EXPECT_EQ(pick.name, "Lock Washer");
      })
      .Press("?Toolbar:Bottom")
      .Do([](Window& w) {
        // selected counts from 1 and Row from 0, so the last of three rows is selected 3 and
        // Row(2).
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(w.Ctl("?Browse:1").selected - 1).cells[0].text, "WASHER");
      })
      .Do([](Window& w) { w.UserResize(260, 150); })
      .Do([](Window& w) {
        EXPECT_EQ(w.Ctl("?Browse:1").at.width, 248);
        EXPECT_EQ(w.Ctl("?Browse:1").at.height, 70);
        EXPECT_EQ(w.Ctl("?Close").at.x, 210);  // ends at the list's right edge: goes with it
        EXPECT_EQ(w.Ctl("?Close").at.y, 130);
        EXPECT_EQ(w.Ctl("?Part").at.x, 6);
      })
      .Press("?Close");
  // The steps above are only queued until this call plays them. Their lambdas refer to pick, which
  // must therefore outlive the run.
  pick.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::ui::sample
