// Pictures of the report designer and of the page it previews, on the demo company, drawn offscreen:
//   designer_screens <output folder> [<company folder>]
// Without a company folder a demo company is made in a temporary folder. PrintItemListFM is called in
// edit mode; the designer host builds a design of four fields and a group through the designer model
// (as the canvas does), pictures the designer window, adds a text where none lies (pictured), saves the
// design (pictured: the title without its unsaved mark); the saved design is then
// run over the company and its first page pictured. Not a test: the pictures are for people.
#include <QApplication>
#include <QImage>
#include <iostream>

#include "platform/report/designer/designer_window.h"
#include "platform/report/runtime/designer_model.h"
#include "plrin/designer/print_item_list_fm.h"
#include "suite/plrdata/globals.h"
#include "testing/screens.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  namespace pd = plr::plrdata;
  namespace rt = plr::report::runtime;
  testlib::Screens s(argc, argv, "designer_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  const std::filesystem::path& out = s.out();
  pd::COMPANYNAME = "Pallaro Supply Co.";
  rt::FRB.REPORTSEARCHPATH = out.string();
  rt::FRB.REPORTFILENAME = "items_by_category.prd";
  std::filesystem::remove(out / "items_by_category.prd");

  rt::SetDesignerHost([&](rt::RuntimeReport& r) {
    rt::DesignerModel m(r);
    m.SetName("Items by Category");
    m.AddBand(rt::BandType::kPageHeader, 450);
    m.AddText(0, 0, 0, "Items by Category");
    m.Resize(4000, 250);
    m.SetFont({"Arial", 14, report::kFontBold, core::kNoColour});
    m.AddExpression(0, 0, 280, "CompanyName", "@s50");
    m.Resize(4000, 170);
    m.AddBand(rt::BandType::kDetail, 190);
    m.DropField("INM:ItemID", 1, 250, 0);
    m.DropField("INM:Description", 1, 2000, 0);
    m.Resize(3000, 170);
    m.DropField("INM:OnHand", 1, 5000, 0);
    m.Resize(1100, 170);
    m.SetPicture("@n-12.2");
    m.DropField("INM:LastCost", 1, 6200, 0);
    m.Resize(1100, 170);
    m.SetPicture("@n-12.2");
    m.AddGroup("Category", "INM:Category", 260);
    m.DropField("INM:Category", 1, 0, 40);
    m.SetFont({"Arial", 10, report::kFontBold, core::kNoColour});
    m.SetColours(0x803000, 0xF0E8E0);
    m.Resize(7500, 200);
    m.AddExpression(3, 2000, 20, "'Items in ' & CLIP(INM:Category)", "");
    m.Resize(2900, 170);
    m.AddExpression(3, 5000, 20, "INM:OnHand", "@n-12.2");
    m.Resize(1100, 170);
    m.SetTotal(rt::TotalKind::kSum);
    m.SetFont({"Arial", 9, report::kFontBold, core::kNoColour});
    m.SetOrder("+INM:Category,+INM:ItemID");
    m.SetFilter("INM:OnHand > 0");
    m.Select(2, 2);
    report::designer::DesignerWindow window(m);
    window.resize(1200, 620);
    window.show();
    QApplication::processEvents();
    window.grab().toImage().save(QString::fromStdString((out / "designer.png").string()));
    // "Add Text" puts its text where nothing lies (the title shows the unsaved change), and Save
    // takes the mark off the title.
    m.AddTextWhereFree(0, "Printed for the warehouse");
    QApplication::processEvents();
    window.grab().toImage().save(QString::fromStdString((out / "designer_add_text.png").string()));
    std::cout << "title: " << window.windowTitle().toStdString() << "\n";  // a picture has no title bar
    if (!m.Save()) std::cerr << m.error() << "\n";
    QApplication::processEvents();
    window.grab().toImage().save(QString::fromStdString((out / "designer_saved.png").string()));
    std::cout << "title after Save: " << window.windowTitle().toStdString() << "\n";
    return m.saved() ? 1 : 2;
  });
  rt::FRB.REPORTEDITACTION = 1;
  in::designer::PrintItemListFM();
  std::cout << "designer response " << int(pd::GLOBALRESPONSE) << "\n";

  in::designer::ItemListReport engine;
  engine.LEVELSTRING = in::designer::ReportDictionary();
  engine.BindDictionary();
  engine.FILENAME = (out / "items_by_category.prd").string();
  engine.HIDEPROGRESSSECONDS = -1;
  if (!engine.LoadReport()) return 1;
  const auto pages = engine.MakePages();
  std::cout << "pages " << pages.size() << "\n";
  if (pages.empty()) return 1;
  s.SavePage(pages[0], "preview", 110);
  return s.Finish();
}
