#include "testing/company_fixture.h"

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/shared_values.h"

namespace plr::testlib {

void CompanyTest::SetUp() {
  environment_.clock.Set({core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
  folder_.emplace("plr_company_");
  ResetSharedValues();
  plrdata::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(folder()), data::Status::kOk) << data::LastError().Message();
  windows_.settings = std::make_unique<core::IniFile>(folder() / "plrin.INI");
  plrdata::USERID = "ADM";
  plrdata::COMPANYID = "TEST";
  plrdata::DATAPATH = folder().string();
  plrdata::CONTROLPATH = folder().string();
  plrdata::INIPATH = folder().string();
  plrdata::APPDATAFOLDER = folder().string();
}

void CompanyTest::TearDown() {
  data::Company::Close();
  ResetSharedValues();
  folder_.reset();
}

}  // namespace plr::testlib
