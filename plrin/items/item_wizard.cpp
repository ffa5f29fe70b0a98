// The item entry wizard of the item form.
#include "plrin/items/item_wizard.h"

#include <utility>

#include "platform/core/ini.h"
#include "plrin/frame/form_keys.h"
#include "plrin/items/frame_services.h"
#include "suite/plrdata/access.h"

namespace plr::in {
namespace {

constexpr const char* kTabs[ItemWizard::kPages] = {"?Tab:General",    "?Tab:Pricing", "?Tab:Conversions",
                                                   "?Tab:Vendors",    "?Tab:Stock",   "?Tab:Notes",
                                                   "?Tab:Photograph", "?Tab:Assembly"};
constexpr const char* kMarkers[] = {"?REQUIREDFIELDLEGEND", "?REQUIREDFIELD1", "?REQUIREDFIELD2",
                                    "?REQUIREDFIELD3"};

}  // namespace

ItemWizard::ItemWizard(ui::WindowManager& form) : form_(form) {}

bool ItemWizard::ReadSwitch() {
  const auto file = bridge::SuiteSettingsFile("PLSetup.ini");
  if (file.empty()) return true;
  const std::string v = core::IniFile(file).Get(kSection, kKey, "1");
  return core::Clip(v) != "0";
}

int ItemWizard::Tab(int page) const {
  return form_.Id(kTabs[page - 1]);
}

bool ItemWizard::Hidden(int page) const {
  return form_.window().Ctl(Tab(page)).hidden;
}

int ItemWizard::FirstVisible() const {
  for (int p = 1; p <= kPages; ++p) {
    if (!Hidden(p)) return p;
  }
  return 1;
}

int ItemWizard::LastVisible() const {
  for (int p = kPages; p >= 1; --p) {
    if (!Hidden(p)) return p;
  }
  return 1;
}

bool ItemWizard::On() const {
  const ui::Window& w = form_.window();
  return ui::ValueInt(w.Value(w.Find("?ENTRYWIZARD"))) != 0;
}

int ItemWizard::page() const {
  const ui::Window& w = form_.window();
  const int sheet = w.Find("?Sheet");
  const int selected = w.Ctl(sheet).selected;
  for (int p = 1; p <= kPages; ++p) {
    if (w.TabNumber(Tab(p)) == selected) return p;
  }
  return 1;
}

void ItemWizard::Open() {
  ui::Window& w = form_.window();
  titles_.clear();
  for (const char* t : kTabs) {
    std::string caption = w.Ctl(t).text;
    if (auto amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
    titles_.push_back(caption);
  }
  w.SetValue(w.Id("?ENTRYWIZARD"), static_cast<std::int64_t>(ReadSwitch() ? 1 : 0));
  opened_ = true;
  SwitchChanged();
}

void ItemWizard::SwitchChanged() {
  if (On()) {
    Enter();
  } else {
    Leave();
  }
}

void ItemWizard::Enter() {
  ui::Window& w = form_.window();
  const int sheet = w.Id("?Sheet");
  w.Ctl(sheet).wizard = true;
  for (const char* c : {"?TABTITLEPANEL", "?TABTITLE", "?BACK", "?NEXT"}) w.Unhide(w.Id(c));
  w.SetText(form_.okControl() ? form_.okControl() : w.Id("?OK"), "&Finish");
  for (const char* c : kMarkers) w.Unhide(w.Id(c));
  ShowPage(FirstVisible());
}

void ItemWizard::Leave() {
  ui::Window& w = form_.window();
  const int sheet = w.Id("?Sheet");
  w.Ctl(sheet).wizard = false;
  w.ChooseTab(sheet, w.TabNumber(Tab(FirstVisible())));
  for (const char* c : {"?TABTITLEPANEL", "?TABTITLE", "?BACK", "?NEXT"}) w.Hide(w.Id(c));
  const int ok = w.Id("?OK");
  w.SetText(ok, "&OK");
  w.SetValue(w.Id("?TABTITLE"), std::string());
  w.Enable(ok);
  for (const char* c : kMarkers) w.Hide(w.Id(c));
  w.Touch();
}

void ItemWizard::ShowPage(int p) {
  ui::Window& w = form_.window();
  w.ChooseTab(w.Id("?Sheet"), w.TabNumber(Tab(p)));
  SetButtons();
  w.SetValue(w.Id("?TABTITLE"), titles_[static_cast<std::size_t>(p - 1)]);
  form_.Reset(true);
}

void ItemWizard::SetButtons() {
  ui::Window& w = form_.window();
  const int p = page();
  const std::pair<const char*, bool> buttons[] = {
      {"?BACK", p > FirstVisible()}, {"?NEXT", p < LastVisible()}, {"?OK", p >= LastVisible()}};
  // The buttons enabled first: a button disabled while it has the focus (Next on the last page,
  // Back on the first) hands the focus on to the next one in tab order (Finish, Next), never past
  // it to Cancel.
  for (const auto& [equate, on] : buttons) {
    if (on) w.Enable(w.Id(equate));
  }
  for (const auto& [equate, on] : buttons) {
    if (!on) DisableKeepingFocus(w, w.Id(equate));
  }
}

void ItemWizard::Back() {
  if (!On()) return;
  for (int p = page() - 1; p >= 1; --p) {
    if (!Hidden(p)) {
      ShowPage(p);
      return;
    }
  }
  SetButtons();
}

void ItemWizard::Next() {
  if (!On()) return;
  for (int p = page() + 1; p <= kPages; ++p) {
    if (!Hidden(p)) {
      ShowPage(p);
      return;
    }
  }
  SetButtons();
}

void ItemWizard::OkPressed() {
  if (!On()) return;
  form_.Update();
  const plrdata::INMASTERRecord& item = plrdata::INM;
  if (item.ItemID.IsBlank() || item.Description.IsBlank() || item.Unit.IsBlank()) ShowPage(FirstVisible());
}

void ItemWizard::Refresh() {
  if (!opened_ || !On()) return;
  ui::Window& w = form_.window();
  const int title = w.Id("?TABTITLE");
  const std::string& want = titles_[static_cast<std::size_t>(page() - 1)];
  if (ui::ValueText(w.Value(title)) != want) {
    w.SetValue(title, want);
    SetButtons();
  }
}

void ItemWizard::Save() {
  if (!opened_) return;
  const auto file = bridge::SuiteSettingsFile("PLSetup.ini");
  if (file.empty()) return;
  core::IniFile(file).Set(kSection, kKey, On() ? "1" : "0");
}

}  // namespace plr::in
