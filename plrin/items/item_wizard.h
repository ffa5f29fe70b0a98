// The item entry wizard: the item form's eight tabs walked as pages with "< &Back" and "&Next >>",
// without the tab strip, a title line naming the page, the required fields marked and OK as
// "&Finish". The mode is the "Wizard" check box, kept in CLIP(INIPATH)\PLSetup.ini, section
// "Brookfax Pallaro", key "ItemEntryWizard" ("1" or "0"; a new installation starts in wizard mode).
//
// Tabs hidden by the user's rights are hidden pages: the wizard starts on the first visible page,
// Back and Next skip hidden pages, and Finish is enabled on the last visible page, so a user whose
// rights hide the last tab can still save.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window_manager.h"

namespace plr::in {

class ItemWizard {
 public:
  static constexpr int kPages = 8;
  static constexpr const char* kSection = "Brookfax Pallaro";
  static constexpr const char* kKey = "ItemEntryWizard";

  explicit ItemWizard(ui::WindowManager& form);

  // When the form has opened: reads the switch and lays the form out for it.
  void Open();
  // The "Wizard" check box changed: the mode applies at once and restarts on the first page.
  void SwitchChanged();
  void Back();
  void Next();
  // OK was pressed: in wizard mode a blank required field returns to the first page, where the
  // required fields are, before the form's own checks say which one is missing.
  void OkPressed();
  // Keeps the title line in step with the page the sheet shows.
  void Refresh();
  // When the window closes: the switch is stored.
  void Save();

  bool On() const;
  // The page shown (1 .. 8).
  int page() const;
  // The tab captions without their first "&" (TabTitles).
  const std::vector<std::string>& titles() const { return titles_; }

  // The stored switch (1 when the key is missing or INIPATH is blank).
  static bool ReadSwitch();

 private:
  bool Hidden(int page) const;
  int FirstVisible() const;
  int LastVisible() const;
  void Enter();
  void Leave();
  void ShowPage(int page);
  void SetButtons();
  int Tab(int page) const;

  ui::WindowManager& form_;
  std::vector<std::string> titles_;
  bool opened_ = false;
};

}  // namespace plr::in
