// A small sample module for the window layer's tests: a list of parts and its form over a test
// file, and a grid that edits the parts in place. It is written as a library module would be.
#pragma once

#include <cstdint>

#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/schema.h"

namespace plr::ui::sample {

struct SampleRecord {
  std::uint32_t RecordID = 0;
  core::Text<10> Code;
  core::Text<30> Name;
  core::Dec<9, 2> Qty;
  std::uint8_t Active = 1;
  core::Text<1> Kind;
  core::Text<200> Notes;
};

const data::FileSchema& SampleSchema();

// The thread's record buffer and file manager of the sample file.
struct SampleFiles {
  SampleRecord SAM;
  data::FileManager SAMPLE{SampleSchema(), SAM, "Sample"};
};
SampleFiles& Files();

// Registers the module's window definitions (once per process).
void RegisterSampleWindows();

// The module's procedures (no arguments; request and response through the environment).
void BrowseSample();
void UpdateSample();
void EditSampleInPlace();

}  // namespace plr::ui::sample
