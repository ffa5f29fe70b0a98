// The company fixture of the suite's tests: an empty company with every file of the suite in a
// private temporary folder, removed at the end; the shared values reset and then set for user ADM
// of company TEST with the folders pointing into the company's folder; the recording environment
// (fixed clock, recorded launches, clipboard, printing and mail); an empty fault plan; and the
// window services of a test (a BasicEnvironment with the settings file plrin.INI, and a scripted
// driver as prompter and window host).
//
//   class ItemSaveTest : public testlib::CompanyTest {};
//   TEST_F(ItemSaveTest, ...) { data::FaultPlan::FailNextInsert("INPRICE", data::Status::kDriverError); ... }
//
// The company is opened on SQLite (company.db in the folder) unless the fixture runs over the
// backends: OnBackends<Fixture> takes the backend as its test parameter, and on PostgreSQL the
// folder's server.ini names the test server (testing/test_server.h) and a schema of the test's own,
// dropped at the end. The PostgreSQL cases skip when the data layer is built without PostgreSQL
// (PLR_DATA_POSTGRES) or no test server is named; their set-up then still runs, on SQLite, so
// derived fixtures need no check of their own.
//
//   class ClaimTest : public testlib::OnBackends<BatchesTest> {};
//   TEST_P(ClaimTest, ...) { ... }
//   PLR_INSTANTIATE_ON_BACKENDS(ClaimTest);   // ClaimTest.X/SQLite, ClaimTest.X/PostgreSQL
//
// A suite with a parameter of its own adds the backend beside it: OnBackendsWith<Fixture, T> has
// the parameter std::tuple<T, Backend>, and param() answers the T.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/data/fault_plan.h"
#include "platform/env/recording.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"

namespace plr::testlib {

// The data layer's backend a test company is opened on.
enum class Backend { kSqlite, kPostgres };
// "SQLite", "PostgreSQL" (also the backend's part of a test's name).
std::string_view BackendName(Backend backend);
void PrintTo(Backend backend, std::ostream* os);
// True when the data layer is built with its PostgreSQL backend.
bool PostgresBuiltIn();
// Both backends, for INSTANTIATE_TEST_SUITE_P.
inline auto Backends() {
  return ::testing::Values(Backend::kSqlite, Backend::kPostgres);
}
// The name of a case over the backends: the backend's name, after `what` when given ("First_SQLite").
std::string BackendCaseName(Backend backend, std::string_view what = "");

class CompanyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The backend the company is opened on (SQLite unless OnBackends chooses).
  virtual Backend backend() const { return Backend::kSqlite; }
  const std::filesystem::path& folder() const { return folder_->path(); }
  // The company's own schema on the test server (empty on SQLite).
  const std::string& schema() const { return schema_; }

  env::RecordingEnvironment environment_;  // the clock stands at 14 March 2025, 10:30
  data::ScopedFaultPlan faults_;
  ui::BasicEnvironment windows_;
  ui::ScriptDriver driver_;
  ui::ScopedServices services_{{&windows_, &driver_, &driver_}};

 private:
  std::optional<env::TemporaryFolder> folder_;
  std::string server_;  // the test server's connection string (PostgreSQL only)
  std::string schema_;
};

// A fixture over both backends (see the top of this file).
template <class Fixture>
class OnBackends : public Fixture, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return this->GetParam(); }
};

template <class Fixture, class T>
class OnBackendsWith : public Fixture, public ::testing::WithParamInterface<std::tuple<T, Backend>> {
 protected:
  Backend backend() const override { return std::get<1>(this->GetParam()); }
  const T& param() const { return std::get<0>(this->GetParam()); }
};

inline std::string BackendParamName(const ::testing::TestParamInfo<Backend>& info) {
  return BackendCaseName(info.param);
}

}  // namespace plr::testlib

// Runs a suite of OnBackends<...> over both backends.
#define PLR_INSTANTIATE_ON_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::plr::testlib::Backends(), ::plr::testlib::BackendParamName)
