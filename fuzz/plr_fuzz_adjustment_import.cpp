// Fuzz target of the adjustment import parser: the first bytes choose the format and the date
// format, the first line is the field map, every further line is read and checked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plrin/domain/import/import_parser.h"

namespace {

// Each answer depends only on the length of the text asked about, so a repeated input gives the
// same result, and inputs of different lengths reach both the found and the missing branch of a
// check.
class AnyLookups : public plr::in::domain::ImportLookups {
 public:
  std::optional<Item> FindItem(const std::string& item) override {
    if (item.size() % 3 == 0) return std::nullopt;
    // With 5 characters the item is found with "MAIN" and a true flag, with 4 it has an empty
    // first field and a false flag, and with 3 it is missing.
    return Item{item.size() % 2 ? "MAIN" : "", "A1", "d", item.size() % 5 == 0};
  }
  bool LocationExists(const std::string& l) override { return l.size() % 2 == 0; }
  bool AreaExists(const std::string&, const std::string& a) override { return !a.empty(); }
  bool JobExists(const std::string& j) override { return j.size() > 1; }
  bool CostCodeExists(const std::string&, const std::string& c) override { return c.size() % 2 == 1; }
  bool EquipmentExists(const std::string& e) override { return e.size() > 2; }
  bool CategoryExists(const std::string&, const std::string& c) override { return !c.empty(); }
  bool AccountExists(const std::string& a) override { return a.size() != 4; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace d = plr::in::domain;
  // Two bytes are used up as selectors; with fewer, the unsigned size - 2 would wrap round.
  if (size < 2) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);
  d::ImportLayout layout;
  layout.format = d::ImportFormatFromLetter("CTF"[data[0] % 3]);
  layout.dateFormat = std::string(d::kImportDateFormats[data[1] % d::kImportDateFormats.size()]);
  std::size_t nl = in.find('\n');
  std::string_view map = in.substr(0, nl);
  layout.entries = d::ParseFieldMap(map, true);
  (void)d::BuildFieldMap(d::ParseFieldMap(map, false));
  AnyLookups lookups;
  while (nl != std::string_view::npos) {
    // Positions count from the start of what is left, so the next newline is searched again after
    // each cut. A final newline yields one last empty line.
    in.remove_prefix(nl + 1);
    nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    d::ImportLine parsed = d::ParseImportLine(line, layout);
    (void)d::CheckImportLine(parsed, lookups);
    (void)d::ParseImportDate(line, layout.dateFormat);
    (void)d::ParseImportNumber(line);
  }
  return 0;
}
