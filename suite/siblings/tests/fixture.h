// A company database in a private temporary folder with every file of the data library, the shared
// values a host would set, the scripted driver answering for the user and a recording desktop.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/ui/script_driver.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/siblings.h"

namespace plr::siblings::testing {

class SiblingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("plr_siblings_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_ / "data");
    std::filesystem::create_directories(dir_ / "ini");
    plrdata::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(dir_ / "data"), data::Status::kOk) << data::LastError().Message();
    plrdata::INIPATH = (dir_ / "ini").string();
    plrdata::CONTROLPATH = dir_.string();
    plrdata::APPDATAFOLDER = (dir_ / "appdata").string();
    plrdata::DATAPATH = (dir_ / "data").string();
    plrdata::USERID = "ADM";
    plrdata::COMPANYNAME = "Harbour Electric";
    plrdata::INREADONLY = 0;
    plrdata::GLO = plrdata::UserOptions{};
    plrdata::COSTCODELEN = 5;
    plrdata::GLOBALREQUEST = 0;
    plrdata::GLOBALRESPONSE = 0;
    plrdata::TAGQUE2.clear();
    core::SetFixedNow(core::Now{core::MakeDate(3, 14, 2025), core::MakeTime(9, 30)});
    SetDesktop(&desktop_);
  }
  void TearDown() override {
    SetDesktop(nullptr);
    core::SetFixedNow(std::nullopt);
    data::Company::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Plays the script: sets the request, calls the procedure, checks the script was played out and
  // answers the response.
  template <class Procedure>
  int Call(Procedure procedure, int request = 0) {
    plrdata::GLOBALREQUEST = static_cast<std::uint8_t>(request);
    plrdata::GLOBALRESPONSE = 0;
    procedure();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    return plrdata::GLOBALRESPONSE;
  }

  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  SharedValuesEnvironment env_;
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{&env_, &driver_, &driver_}};
  RecordingDesktop desktop_;
};

}  // namespace plr::siblings::testing
