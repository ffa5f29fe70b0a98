/*
 * Sets the change time of a temporary file to a known local time, checks that the date and time
 * read back match it, then deletes the file and expects the default values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "suite/plrdata/file_dates.h"

namespace plr::plrdata {
namespace {

TEST(FileDatesTest, GivesTheLocalTimeOfTheLastChangeOrZero) {
  std::random_device rd;
  const auto file =
      std::filesystem::temp_directory_path() / ("plr_file_date_" + std::to_string(rd()) + ".bmp");
  std::ofstream(file) << "picture";
  // 14 March 2021, 09:26:53 local time.
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021.
  tm.tm_year = 121;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 9;
  tm.tm_min = 26;
  tm.tm_sec = 53;
  // -1 lets mktime work out whether daylight saving applies on that day.
  tm.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::from_sys(when));

  EXPECT_EQ(GetFileDate(file), core::MakeDate(3, 14, 2021));
  EXPECT_EQ(GetFileTime(file), core::MakeTime(9, 26, 53));
  std::filesystem::remove(file);
  EXPECT_EQ(GetFileDate(file), core::Date());
  EXPECT_EQ(GetFileTime(file), core::Time());
}

}  // namespace
}  // namespace plr::plrdata
