// Saved report limits: limit sets (POLIMITS), their list-type values (LIMLIST), users' favourite
// reports (MEMLIMIT) and the job-cost limits file (JCLIMITS), whose rows also hold the adjustment
// import source definitions.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"

namespace plr::plrdata {

// POLIMITS (POL): one saved limit set per report family key, owner and title; also the price level
// names under the family key "PriceLevels".
struct POLIMITSRecord {
  std::uint32_t LimitID = 0;
  core::Text<10> UserID;
  core::Text<30> Report;
  core::Text<40> ReportTitle;
  core::Date ModifyDate;
  std::uint8_t SelectedDates = 0;
  core::Text<1> DateLimitType;
  core::Date DateFrom;
  core::Date DateTo;
  std::uint8_t SelectedRef = 0;
  std::uint32_t RefFrom = 0;
  std::uint32_t RefTo = 0;
  std::uint8_t SelectedJobs = 0;
  core::Text<10> JobFrom;
  core::Text<10> JobTo;
  std::uint8_t SelectedPONumbers = 0;
  core::Text<25> POFrom;
  core::Text<25> POTo;
  std::uint8_t SelectedVendors = 0;
  std::uint32_t VendorFrom = 0;
  std::uint32_t VendorTo = 0;
  std::uint8_t SelectedCostCodes = 0;
  core::Text<10> CostCodeFrom;
  core::Text<10> CostCodeTo;
  std::uint8_t SelectedEquipment = 0;
  core::Text<10> EQFrom;
  core::Text<10> EQTo;
  std::uint8_t Unreconciled = 0;
  std::uint8_t PartiallyReconciled = 0;
  std::uint8_t FullyReconciled = 0;
  core::Text<1> Sequence;
  core::Text<1> SortDetail;
  std::uint8_t SelectedCat = 0;
  core::Text<50> CatFrom;
  core::Text<50> CatTo;
  std::uint8_t ReportFormat = 0;
  std::uint8_t POType = 0;
  std::uint8_t Locked = 0;
  std::uint8_t ColorBars = 0;
  std::int32_t BarColor = 0;
  core::Text<1> Orientation;
  std::uint8_t ColorCoding = 0;
};

// LIMLIST (LL): one value of a list-type limit of a limit set.
struct LIMLISTRecord {
  std::uint32_t RecordID = 0;
  core::Text<10> LimitFile;
  std::uint32_t LimitID = 0;
  core::Text<20> LimitType;
  core::Text<30> StringValue;
  std::uint32_t NumericValue = 0;
};

// MEMLIMIT (ML): a user's favourite report.
struct MEMLIMITRecord {
  std::uint32_t RecordID = 0;
  std::uint32_t LimitID = 0;
  core::Text<10> UserID;
  core::Text<12> LimitFile;
  core::Text<30> ReportName;
  core::Text<40> ReportTitle;
};

// JCLIMITS (JCL): job-cost limit rows; those with Report "Inv Adjustment Import" are adjustment
// import sources.
struct JCLIMITSRecord {
  std::uint32_t LimitID = 0;
  core::Text<30> Report;
  core::Text<40> ReportTitle;
  core::Text<10> JobTo;
  core::Text<1> PrintOrder;
  std::uint8_t Skip = 0;
  core::Text<200> NameFrom;
  core::Text<500> FieldMap;
};

const data::FileSchema& POLIMITSSchema();
const data::FileSchema& LIMLISTSchema();
const data::FileSchema& MEMLIMITSchema();
const data::FileSchema& JCLIMITSSchema();

}  // namespace plr::plrdata
