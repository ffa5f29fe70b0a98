// Pictures of the item windows on the demo company, drawn by the Qt renderer offscreen:
//   items_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test: the
// pictures are for people to look at.
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <unistd.h>
#include <filesystem>
#include <iostream>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/screens_session.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/screens.h"
#include "tools/demo/demo.h"

namespace {

using namespace plr;

// A stored item with prices, vendor prices, purchase units and stock, for the form's tabs.
std::string RichItem() {
  plrdata::INVENDORRecord vendor;
  data::FileManager vendors(plrdata::INVENDORSchema(), vendor);
  plrdata::INCNVRTRecord unit;
  data::FileManager units(plrdata::INCNVRTSchema(), unit);
  vendors.SetOrder("KeyItemID");
  std::string first;
  while (vendors.TryNext() == data::Status::kOk) {
    if (first.empty()) first = vendor.ItemID.str();
    unit.ItemID = vendor.ItemID;
    if (units.SetPrefix("KeyItemUnit", 1) == data::Status::kOk && units.TryNext() == data::Status::kOk) {
      return vendor.ItemID.str();
    }
  }
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: items_screens <output folder> [<company folder>]\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  std::filesystem::path company;
  if (argc > 2) {
    company = argv[2];
  } else {
    company = std::filesystem::temp_directory_path() / ("plr_items_screens_" + std::to_string(::getpid()));
    demo::DemoOptions options;
    options.replace = true;
    demo::GenerateCompany(company, options);
  }
  plrdata::RegisterAllFiles();
  if (data::Company::Open(company) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  const auto settings =
      std::filesystem::temp_directory_path() / ("plr_items_screens_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(settings);
  plrdata::USERID = "ADM";
  plrdata::INIPATH = settings.string();
  plrdata::COSTCODELEN = 5;
  core::IniFile(settings / "PLSetup.ini").Set("Brookfax Pallaro", "ItemEntryWizard", "0");

  in::testing::ScreensSession session(out, settings / "plrin.INI");
  ui::BasicEnvironment& env = session.env;
  ui::ScriptDriver& driver = session.driver;
  auto grab = [&](const std::string& name) { return session.Grab(name); };

  in::RegisterItemWindows();
  // A picture for the item's photograph.
  const auto photo = settings / "photo.png";
  {
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 480, 320);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(230, 200, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 28, QFont::Bold));
    p.drawText(image.rect(), Qt::AlignCenter, "Drop-In Anchor");
    p.end();
    image.save(QString::fromStdString(photo.string()));
  }
  // Every tab of the item form on an item with prices, vendors, purchase units and stock; the
  // photograph is saved with it.
  plrdata::INM.ItemID = RichItem();
  if (plrdata::Access.INMASTER.TryFetch("KeyItemID") == data::Status::kOk) {
    driver.In("UpdateINMaster");
    const char* tabs[] = {"General", "Pricing", "Conversions", "Vendors",
                          "Stock",   "Notes",   "Photograph",  "Assembly"};
    for (const char* tab : tabs) {
      driver.Press(std::string("?Tab:") + tab);
      if (std::string(tab) == "Photograph") driver.Type("?PHOTOFILE", photo.string());
      driver.Do(grab(std::string("item_form_") + tab), "grab");
    }
    // The user makes the form large: the sheet and its lists take the room.
    driver.Do(testlib::ResizeWindowStep(session.renderer, 1400, 900), "make it 1400 by 900 pixels");
    for (const char* tab : {"Vendors", "Photograph", "Pricing"}) {
      driver.Press(std::string("?Tab:") + tab)
          .Do(grab(std::string("item_form_") + tab + "_1400x900"), "grab");
    }
    driver.Press("?OK").ExpectClose(1);
    env.SetRequest(ui::request::kChange);
    session.Run("item form", in::UpdateINMaster);
  }

  // The item list (with the photograph panel), the word search and the list found by it.
  core::IniFile(settings / "Pallaro.ini").Set("Brookfax Pallaro", "INImages", "1");
  driver.In("BrowseINMaster")
      .Do(grab("item_list_photo"), "grab")
      .Do(testlib::ResizeWindowStep(session.renderer, 1400, 900), "make it 1400 by 900 pixels")
      .Do(grab("item_list_photo_1400x900"), "grab")
      .Press("?DisplayImage")
      .Do(grab("item_list_1400x900"), "grab")
      .Press("?Close")
      .ExpectClose(1);
  session.Run("item list", in::BrowseINMaster);
  driver.In("BrowseINMaster").Do(grab("item_list"), "grab").Press("?Search");
  driver.In("SearchINMaster")
      .Type("?SearchText", "thhn 12")
      .Do(grab("item_search"), "grab")
      .Press("?OK")
      .ExpectClose(1);
  driver.In("BrowseINMaster").Do(grab("item_list_found"), "grab").Press("?Close").ExpectClose(1);
  session.Run("item list", in::BrowseINMaster);

  // The selection list over the second item buffer.
  driver.In("BrowseINMasterAlias").Do(grab("item_lookup"), "grab").Press("?Close").ExpectClose(2);
  env.SetRequest(ui::request::kSelect);
  session.Run("lookup", in::BrowseINMasterAlias);
  data::Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
  if (argc <= 2) std::filesystem::remove_all(company, ec);
  return session.ExitCode();
}
