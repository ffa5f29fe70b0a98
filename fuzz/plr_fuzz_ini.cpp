// Settings files: any file content is read, and an entry that Set accepts reads back as written.
// Input: section, newline, key, newline, value, newline, then the file's content.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/core/ini.h"

namespace {

// Where the target keeps its files: PLR_FUZZ_WORK (scripts/fuzz gives each run a folder it removes
// afterwards; libFuzzer may end the process without running destructors), else the temporary folder.
std::filesystem::path WorkFolder() {
  const char* work = std::getenv("PLR_FUZZ_WORK");
  return work != nullptr && *work != '\0' ? std::filesystem::path(work)
                                          : std::filesystem::temp_directory_path();
}

std::string_view Line(std::string_view& rest) {
  const std::size_t nl = rest.find('\n');
  const std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return line;
}

// The target's private folder, made on first use and removed with everything in it when the
// process ends normally. The path and its remover are one object, so the path is still there when
// it is removed.
class WorkArea {
 public:
  WorkArea() {
    std::string templ = (WorkFolder() / "plr_fuzz_ini_XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
  }
  ~WorkArea() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& Folder() {
  static const WorkArea area;
  return area.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view section = Line(rest);
  const std::string_view key = Line(rest);
  const std::string_view value = Line(rest);
  const std::filesystem::path file = Folder() / "fuzz.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  }
  plr::core::IniFile ini(file);
  for (const auto& s : ini.Sections()) {
    for (const auto& k : ini.Keys(s)) (void)ini.Get(s, k);
  }
  (void)ini.GetLong(section, key, 0);
  if (ini.Set(section, key, value)) {
    const auto back = ini.Get(section, key);
    if (!back || *back != value) std::abort();  // accepted but not read back as written
  }
  return 0;
}
