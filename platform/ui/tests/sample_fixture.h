// A company database in a temporary folder with the sample file, and the services a test installs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/data/company.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/tests/sample_module.h"

namespace plr::ui::sample {

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("plr_ui_sample_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
    data::RegisterFile(SampleSchema());
    ASSERT_EQ(data::Company::Open(dir_), data::Status::kOk) << data::LastError().Message();
    env_.settings = std::make_unique<core::IniFile>(dir_ / "plrin.INI");
    RegisterSampleWindows();
  }
  void TearDown() override {
    data::Company::Close();
    std::filesystem::remove_all(dir_);
  }
  // Adds a part; answers its record id.
  std::uint32_t AddPart(const std::string& code, const std::string& name, int qty = 0, bool active = true,
                        const std::string& kind = "N") {
    auto& f = Files();
    f.SAMPLE.Clear();
    f.SAM.Code = code;
    f.SAM.Name = name;
    f.SAM.Qty = qty;
    f.SAM.Active = active ? 1 : 0;
    f.SAM.Kind = kind;
    EXPECT_EQ(f.SAMPLE.Insert(), data::Status::kOk) << data::LastError().Message();
    return f.SAM.RecordID;
  }
  // Reads a part by code (nullopt when there is none); leaves the buffer as it found it.
  std::optional<SampleRecord> Part(const std::string& code) {
    auto& f = Files();
    SampleRecord keep = f.SAM;
    f.SAM.Code = code;
    std::optional<SampleRecord> out;
    if (f.SAMPLE.TryFetch("KeyCode") == data::Status::kOk) out = f.SAM;
    f.SAM = keep;
    return out;
  }
  std::int64_t Count() { return Files().SAMPLE.Records(); }

  std::filesystem::path dir_;
  BasicEnvironment env_;
  ScriptDriver driver_;
  ScopedServices use_{{&env_, &driver_, &driver_}};
};

}  // namespace plr::ui::sample
