/*
 * Turns a file's last write time into local date and time values; both getters go through one
 * helper and return an empty value when it fails.
 */
#include "suite/plrdata/file_dates.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>

namespace plr::plrdata {

namespace {

std::optional<std::tm> LocalModifyTime(const std::filesystem::path& file) {
  std::error_code ec;
  // With ec passed in, a missing file is reported there instead of being thrown as an exception.
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto system = std::filesystem::file_time_type::clock::to_sys(written);
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return local;
}

}  // namespace

core::Date GetFileDate(const std::filesystem::path& file) {
  const auto tm = LocalModifyTime(file);
  if (!tm) return {};
  // tm counts months from 0 and years from 1900: tm_mon 0, tm_mday 2, tm_year 124 become 1, 2,
  // 2024.
  return core::MakeDate(tm->tm_mon + 1, tm->tm_mday, tm->tm_year + 1900);
}

core::Time GetFileTime(const std::filesystem::path& file) {
  const auto tm = LocalModifyTime(file);
  if (!tm) return {};
  return core::MakeTime(tm->tm_hour, tm->tm_min, tm->tm_sec);
}

}  // namespace plr::plrdata
