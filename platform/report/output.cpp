/*
 * Holds a process-wide output and a per-thread override that wins when set; scoped objects save
 * and restore the override, so they nest.
 */
#include "platform/report/output.h"

#include <atomic>

namespace plr::report {
namespace {

std::atomic<ReportOutput*> processOutput{nullptr};
thread_local ReportOutput* threadOutput = nullptr;

}  // namespace

ReportOutput* CurrentReportOutput() {
  return threadOutput != nullptr ? threadOutput : processOutput.load();
}

void SetProcessReportOutput(ReportOutput* output) {
  processOutput.store(output);
}

// Only the address is kept: the output must outlive this.
ScopedReportOutput::ScopedReportOutput(ReportOutput& output) : previous_(threadOutput) {
  threadOutput = &output;
}

ScopedReportOutput::~ScopedReportOutput() {
  threadOutput = previous_;
}

}  // namespace plr::report
