// Filter expressions: any text is compiled (or refused with ViewError) and what compiles runs on
// a small company. Values for "?" marks are texts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/schema.h"
#include "platform/data/view.h"

namespace {

// Where the target keeps its files: PLR_FUZZ_WORK (scripts/fuzz gives each run a folder it removes
// afterwards; libFuzzer may end the process without running destructors), else the temporary folder.
std::filesystem::path WorkFolder() {
  const char* work = std::getenv("PLR_FUZZ_WORK");
  // A variable that is set but empty counts as unset; the null test must come first because the
  // second test reads through the pointer.
  return work != nullptr && *work != '\0' ? std::filesystem::path(work)
                                          : std::filesystem::temp_directory_path();
}

namespace data = plr::data;

// The fields cover an integer key, a text, a decimal, a small integer and a floating value, so a
// filter can meet each of these kinds.
struct Row {
  std::uint32_t RecordID = 0;
  plr::core::Text<20> Code;
  plr::core::Dec<11, 2> Amount;
  std::int16_t Level = 0;
  double Weight = 0;
};

const data::FileSchema& Schema() {
  static const data::FileSchema schema = data::SchemaBuilder<Row>("FUZZ", "FZ")
                                             .Field("RecordID", &Row::RecordID)
                                             .Field("Code", &Row::Code)
                                             .Field("Amount", &Row::Amount)
                                             .Field("Level", &Row::Level)
                                             .Field("Weight", &Row::Weight)
                                             .Key("KeyCode", {"Code"}, data::KeyNoCase)
                                             .AutoNumber("RecordID")
                                             .Build();
  return schema;
}

struct Company {
  Company() {
    std::string templ = (WorkFolder() / "plr_fuzz_filter_XXXXXX").string();
    // mkdtemp writes the final name over the six X characters in place, which is why it gets the
    // string's own buffer and the folder is taken from it afterwards.
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    folder = templ;
    data::RegisterFile(Schema());
    if (data::Company::Open(folder) != data::Status::kOk) std::abort();
    data::FileManager f(Schema(), &row);
    for (const char* code : {"A", "b", "C c"}) {
      // The row is cleared before each insert so that nothing carries over from the previous one.
      // RecordID is left to the schema's automatic number.
      f.Clear();
      row.Code = code;
      row.Level = 1;
      if (f.TryInsert() != data::Status::kOk) std::abort();
    }
  }
  ~Company() {
    // The company is closed before its folder is deleted. The error_code form keeps a failed
    // removal from throwing out of the destructor.
    data::Company::Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  Row row;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the later ones, so the folder and its three rows are
  // made once per process.
  static Company company;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<plr::core::Value> params;
  // One value is supplied for each "?" in the raw text, even one inside quotes: "Code = ? OR Code
  // = ?" gets two.
  for (char c : text) {
    if (c == '?') params.emplace_back(std::string("x"));
  }
  Row row;
  data::FileManager file(Schema(), &row);
  data::View view(file);
  try {
    view.Order("KeyCode").Filter(text, params);
  } catch (const data::ViewError&) {
    // A refused filter is a normal outcome; an exception of another type leaves the function and
    // ends the run.
    return 0;
  }
  std::vector<data::ViewRow> rows;
  (void)view.FirstPage(5, rows);
  return 0;
}
