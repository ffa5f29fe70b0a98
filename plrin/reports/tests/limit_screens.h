// One report family pictured by a picture program: the saved-limits browse adds a set through the
// family's limits form (filled by `fill`, pictured as <name>_form), Save and Print runs it and the
// previewed page is pictured (<name>_preview, scrolled to its bottom <name>_preview_bottom, at 200%
// <name>_preview_200) and written as <name>.pdf, the previewer pictured again
// (<name>_after_pdf) and closed, then the browse is pictured (<name>_browse) and closed.
#pragma once

#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

#include "platform/ui/script_driver.h"
#include "plrin/pdf/generator.h"
#include "testing/screens.h"

namespace plr::in::reports::screens {

struct LimitFamily {
  std::string name;
  std::string form;
  std::function<void(ui::ScriptDriver&)> fill;
  std::function<void()> browse;
  bool pdf = true;
  bool asksTitle = false;  // the run asks for a title first (pictured as <name>_title)
};

inline void Shoot(testlib::Screens& s, const LimitFamily& f) {
  ui::ScriptDriver& driver = s.driver();
  driver.In("SavedLimitsBrowse").Press("?Insert");
  driver.In(f.form);
  f.fill(driver);
  driver.Do(s.Grab(f.name + "_form"), "grab").Press("?SavePrint");
  driver.In("ReportProgress").Timer();
  if (f.asksTitle) driver.In("GetUserReportTitle").Do(s.Grab(f.name + "_title"), "grab").Press("?OK");
  driver.In("ReportPreview").Do(s.Grab(f.name + "_preview"), "grab");
  // The page scrolled to its bottom with the arrow keys (<name>_preview_bottom), then at 200% from
  // there (<name>_preview_200).
  for (int i = 0; i < 100; ++i) driver.Key("DownKey");
  driver.Do(s.Grab(f.name + "_preview_bottom"), "grab");
  driver.Do(
      [](ui::Window& w) {
        // One press of "+" for each of the zoom steps up to 200%.
        const int zoom = std::stoi(w.Ctl("?ZoomText").text);
        for (const int step : {25, 50, 75, 100, 125, 150, 200}) {
          if (step > zoom) w.UserClick(w.Id("?ZoomIn"));
        }
      },
      "zoom to 200%");
  driver.Do(s.Grab(f.name + "_preview_200"), "grab");
  if (f.pdf) {
    driver.Ticking(pdf::PdfReportGenerator::kStatusWindow);  // the PDF is written under its status window
    driver.Press("?Pdf");
    driver.AnswerFile((s.out() / (f.name + ".pdf")).string()).Answer("&No").Answer("&OK");
    // The previewer stays open after the PDF (pictured as <name>_after_pdf).
    driver.In("ReportPreview").Do(s.Grab(f.name + "_after_pdf"), "grab").Press("?Close");
  } else {
    driver.Press("?Close");
  }
  driver.In(f.form).Press("?OK").ExpectClose(1);
  driver.In("SavedLimitsBrowse").Do(s.Grab(f.name + "_browse"), "grab").Press("?Close").ExpectClose(1);
  if (!s.Run(f.name, f.browse)) {
    std::cerr << s.driver().Remaining() << "\n";
    s.ResetDriver();
  }
}

}  // namespace plr::in::reports::screens
