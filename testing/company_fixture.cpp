/*
 * Builds a company for each test and takes it down again. SetUp resets the shared values,
 * registers the files and, for PostgreSQL, writes the server settings into the folder before the
 * company is opened; only then does it set the user, company and folders. TearDown closes the
 * company before dropping its schema, and removes the folder last.
 */
#include "testing/company_fixture.h"

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/shared_values.h"
#include "testing/test_server.h"

namespace plr::testlib {

std::string_view BackendName(Backend backend) {
  return backend == Backend::kPostgres ? "PostgreSQL" : "SQLite";
}

void PrintTo(Backend backend, std::ostream* os) {
  *os << BackendName(backend);
}

bool PostgresBuiltIn() {
#if defined(PLR_DATA_POSTGRES)
  return true;
#else
  return false;
#endif
}

std::string BackendCaseName(Backend backend, std::string_view what) {
  std::string name(what);
  if (!name.empty()) name += "_";
  return name + std::string(BackendName(backend));
}

void CompanyTest::SetUp() {
  environment_.clock.Set({core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
  folder_.emplace("plr_company_");
  ResetSharedValues();
  plrdata::RegisterAllFiles();
  if (backend() == Backend::kPostgres) {
    const std::optional<std::string> server = TestServer();
    // The build is checked first, so a build without PostgreSQL is the reason given even when no
    // server is named either.
    const char* missing = !PostgresBuiltIn() ? "the data layer is built without PostgreSQL"
                          : !server          ? "no PostgreSQL test server (PLR_TEST_PG, PLR_TEST_PG_FILE)"
                                             : nullptr;
    // GTEST_SKIP returns from the function it stands in. Inside the lambda that ends only the
    // lambda, and SetUp carries on to open the company.
    if (missing != nullptr) {
      // The case is skipped, but the company is still opened (on SQLite), so the set-up of the
      // fixtures deriving from this one runs as always and the test body is what is skipped.
      [missing] { GTEST_SKIP() << missing; }();
    } else {
      server_ = *server;
      schema_ = UniqueSchemaName();
      ASSERT_TRUE(WriteServerSettings(folder().string(), server_, schema_));
    }
  }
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
  // schema_ is filled only once a server is found, so SQLite and skipped cases have nothing to
  // drop.
  if (!schema_.empty()) {
    std::string error;
    EXPECT_TRUE(DropSchema(server_, schema_, &error)) << error;
  }
  ResetSharedValues();
  folder_.reset();
}

}  // namespace plr::testlib
