// BrowseINVendor: the items one vendor supplies, one row per vendor price row (INVENDOR) of the vendor
// named in REPORTFILTER ("Vendor" followed by one separating character and the vendor id), shown with
// the item's data. Search, photo, Send To, a stored column format and, with request 4, selection (the
// chosen row is left in the INVENDOR, INMASTER and APVENDOR buffers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plr::ui {
class Browse;
class WindowManager;
}  // namespace plr::ui

namespace plr::in {

void BrowseINVendor();

// The vendor id of a REPORTFILTER value: when its first six characters are "Vendor", the number in
// characters 8 to 17; otherwise 0.
std::uint32_t VendorOfFilter(std::string_view filter);

// "Send List Contents To..." of a list of a window: the list is switched to holding all of its rows
// (it stays so), the parameter group is filled with the heading, the list's order text and the default
// file name CLIP(APPDATAFOLDER) + folder, and the export window runs.
void SendListContents(ui::WindowManager& manager, int listControl, ui::Browse* browse,
                      const std::string& header, const std::string& sortOrder, const std::string& folder);

}  // namespace plr::in
