// Every window definition of the library and of the suite's windows it opens, walked control by
// control: no two controls that can show at once share an access key (but for the pairs whose
// captions, both with their letters, are the system's own, where Alt with the letter goes from one to
// the other), and Tab stops once in each radio group (the arrow keys move inside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/prompter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"

namespace plr::in::testing {
namespace {

using ui::Control;
using ui::ControlKind;
using ui::Window;

// Pairs of controls (window, equate, equate) that share a letter as their captions have it.
const std::set<std::tuple<std::string, std::string, std::string>> kSharedLetters = {
    {"ImportAdjustments", "?ChangeSource", "?CLOSE"},
    {"BrowseINBatch", "?DASTAGALL", "?INSERTTICKET"},
    {"BrowseINBatchB", "?DASTAGALL", "?INSERTTICKET"},
    {"EditINMasterInPlace", "?Change", "?Close"},
    {"BrowseINMaster", "?Duplicate", "?Delete"},
    {"BrowsePriceLevels", "?Change", "?Close"},
    {"UpdateINMaster", "?INSERTNOTE", "?DASTAGALL"},
    {"UpdateINTicket", "?TAGALL", "?INSERTDETAIL"},
    {"UpdateINTicket", "?DASTAGALL:2", "?INSERTASSEMBLY"},
    // The assembly's and the bundle's buttons: one set shows, by the kind of item.
    {"UpdateINMaster", "?INSERTASSEMBLYITEM", "?INSERTBUNDLEITEM"},
    {"UpdateINMaster", "?CHANGEASSEMBLYITEM", "?CHANGEBUNDLEITEM"},
    {"UpdateINMaster", "?DELETEASSEMBLYITEM", "?DELETEBUNDLEITEM"},
};

// Kinds whose caption's access key reaches the control (a prompt's the control after it).
bool HasAccessKey(const Control& c) {
  switch (c.kind) {
    case ControlKind::kPrompt:
    case ControlKind::kButton:
    case ControlKind::kCheck:
    case ControlKind::kRadio:
    case ControlKind::kOption:
    case ControlKind::kGroup:
    case ControlKind::kTab:
    case ControlKind::kMenu:
    case ControlKind::kItem:
      return !c.equate.empty() && ui::AccessKey(c.text) != 0;
    default:
      return false;
  }
}

// The menu whose items share a namespace of letters with the control (0: the window's own).
int MenuOf(const Window& w, const Control& c) {
  if (c.kind != ControlKind::kItem && c.kind != ControlKind::kMenu) return 0;
  const Control& parent = w.Ctl(c.parent);
  return parent.kind == ControlKind::kMenu ? parent.id : 0;
}

// The tabs a control lies on (a tab's caption shows whichever tab is chosen: its own not counted).
std::vector<int> TabsOf(const Window& w, const Control& c) {
  std::vector<int> tabs;
  for (int cur = c.parent; cur != 0; cur = w.Ctl(cur).parent) {
    if (w.Ctl(cur).kind == ControlKind::kTab) tabs.push_back(cur);
  }
  return tabs;
}

// Whether two controls can show at once: not on two tabs of one sheet.
bool ShowTogether(const Window& w, const Control& a, const Control& b) {
  for (int x : TabsOf(w, a)) {
    for (int y : TabsOf(w, b)) {
      if (x != y && w.Ctl(x).parent == w.Ctl(y).parent) return false;
    }
  }
  return true;
}

std::vector<std::string> SharedAccessKeys(const Window& w) {
  std::vector<std::string> faults;
  for (const Control& a : w.controls()) {
    if (!HasAccessKey(a)) continue;
    for (const Control& b : w.controls()) {
      if (b.id <= a.id || !HasAccessKey(b) || ui::AccessKey(a.text) != ui::AccessKey(b.text)) continue;
      if (MenuOf(w, a) != MenuOf(w, b) || !ShowTogether(w, a, b)) continue;
      if (kSharedLetters.count({w.name(), a.equate, b.equate}) != 0) continue;
      faults.push_back(w.name() + ": " + a.equate + " \"" + a.text + "\" and " + b.equate + " \"" + b.text +
                       "\"");
    }
  }
  return faults;
}

// Radio groups that Tab stops at more than once, each radio shown and enabled on its tab.
std::vector<std::string> RadioGroupsWithStops(Window& w) {
  std::vector<std::string> faults;
  for (const Control& option : w.controls()) {
    if (option.kind != ControlKind::kOption) continue;
    const std::vector<int> radios = w.Children(option.id);
    for (int cur = option.id; cur != 0; cur = w.Ctl(cur).parent) {
      w.Unhide(cur);
      w.Enable(cur);
      if (w.Ctl(cur).kind == ControlKind::kTab) w.ChooseTab(w.Ctl(cur).parent, w.TabNumber(cur));
    }
    for (int r : radios) {
      w.Unhide(r);
      w.Enable(r);
    }
    const auto stops = std::count_if(radios.begin(), radios.end(), [&](int r) {
      return w.Ctl(r).kind == ControlKind::kRadio && w.InTabOrder(r);
    });
    if (stops > 1) faults.push_back(w.name() + ": " + option.equate + " " + std::to_string(stops) + " stops");
  }
  return faults;
}

TEST(WindowDefinitions, NoSharedAccessKeysAndOneTabStopPerRadioGroup) {
  int windows = 0;
  int options = 0;
  for (const char* folder : {PLRIN_RESOURCES_DIR, SIBLINGS_RESOURCES_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".win") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const ui::ResourceFile file = ui::ResourceFile::Load(entry.path().string());
      for (const std::string& name : file.Names()) {
        Window w(file.Get(name));
        ++windows;
        for (const Control& c : w.controls()) options += c.kind == ControlKind::kOption ? 1 : 0;
        EXPECT_EQ(SharedAccessKeys(w), std::vector<std::string>{});
        EXPECT_EQ(RadioGroupsWithStops(w), std::vector<std::string>{});
      }
    }
  }
  EXPECT_GT(windows, 50) << "the definitions were not found";
  EXPECT_GT(options, 10);
}

}  // namespace
}  // namespace plr::in::testing
