// The company fixture of the suite's tests: an empty company with every file of the suite in a
// private temporary folder, removed at the end; the shared values reset and then set for user ADM
// of company TEST with the folders pointing into the company's folder; the recording environment
// (fixed clock, recorded launches, clipboard, printing and mail); an empty fault plan; and the
// window services of a test (a BasicEnvironment with the settings file plrin.INI, and a scripted
// driver as prompter and window host).
//
//   class ItemSaveTest : public testlib::CompanyTest {};
//   TEST_F(ItemSaveTest, ...) { data::FaultPlan::FailNextInsert("INPRICE", data::Status::kDriverError); ... }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/data/fault_plan.h"
#include "platform/env/recording.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"

namespace plr::testlib {

class CompanyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& folder() const { return folder_->path(); }

  env::RecordingEnvironment environment_;  // the clock stands at 14 March 2025, 10:30
  data::ScopedFaultPlan faults_;
  ui::BasicEnvironment windows_;
  ui::ScriptDriver driver_;
  ui::ScopedServices services_{{&windows_, &driver_, &driver_}};

 private:
  std::optional<env::TemporaryFolder> folder_;
};

}  // namespace plr::testlib
