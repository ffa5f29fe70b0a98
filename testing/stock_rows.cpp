#include "testing/stock_rows.h"

#include <gtest/gtest.h>

#include "platform/data/file_manager.h"
#include "suite/plrdata/files/inventory_items.h"

namespace plr::testlib {

void AddLocation(const std::string& id, const std::string& description) {
  plrdata::INLOCRecord location;
  data::FileManager locations(plrdata::INLOCSchema(), location);
  location.LocationID = id;
  location.Description = description;
  ASSERT_EQ(locations.Insert(), data::Status::kOk) << data::LastError().Message();
}

void AddArea(const std::string& location, const std::string& bin, const std::string& description) {
  plrdata::INBINRecord area;
  data::FileManager areas(plrdata::INBINSchema(), area);
  area.LocationID = location;
  area.BinID = bin;
  area.Description = description;
  ASSERT_EQ(areas.Insert(), data::Status::kOk) << data::LastError().Message();
}

}  // namespace plr::testlib
