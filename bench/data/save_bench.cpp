// A clerk's save as a workstation makes it: one item inserted and committed on its own (the company's
// connection, synchronous=FULL, WAL), on a company of 3,000 items, through the checked file layer.
//
//   save_bench [folder] [saves]   (default: a folder under the system's temporary folder, made anew;
//                                  1000 saves)
//
// Prints the time per save. Run it on a disk folder for the time with the syncs, on a memory file
// system (/dev/shm) for the time without them, and under callgrind for the instructions (the saves'
// share: a run with 0 saves taken from one with many).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/schema.h"
#include "platform/data/transaction.h"

using namespace plr;        // NOLINT(google-build-using-namespace)
using namespace plr::data;  // NOLINT(google-build-using-namespace)

namespace {

// The item master's leading fields, its keys and an auto-number, as a clerk's item card saves them.
// clang-format off
#define ITEM_FIELDS(X) \
  X(std::uint32_t, RecordID) \
  X(core::Text<25>, ItemID) \
  X(core::Text<60>, Description) \
  X(core::Text<30>, Category) \
  X(core::Dec<15 COMMA 4>, OnHand)
// clang-format on
#define COMMA ,
#define DECLARE(type, name) type name{};
#define FIELD(type, name) .Field(#name, &Rec::name)

struct ItemRec {
  ITEM_FIELDS(DECLARE)
};

const FileSchema& ItemSchema() {
  using Rec = ItemRec;
  static const FileSchema s = SchemaBuilder<Rec>("INMASTER", "INM") ITEM_FIELDS(FIELD)
                                  .Key("KeyItemID", {"ItemID"}, KeyUnique | KeyPrimary)
                                  .Key("KeyRecordID", {"RecordID"}, KeyUnique)
                                  .AutoNumber("RecordID")
                                  .Build();
  return s;
}

void Check(Status s, const char* what) {
  if (s != Status::kOk) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "plr_save_bench";
  const int saves = argc > 2 ? std::stoi(argv[2]) : 1000;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  RegisterFile(ItemSchema());
  Check(Company::Open(folder), "open");
  ItemRec item;
  FileManager items(ItemSchema(), item);
  {
    Transaction tx({items});
    for (int i = 0; i < 3000; ++i) {
      items.Clear();
      item.ItemID = "item" + std::to_string(i);
      item.Description = std::string(50, 'd');
      Check(items.TryInsert(), "insert");
    }
    Check(tx.Commit(), "commit");
  }
  Company::WaitForCheck();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < saves; ++i) {
    items.Clear();
    item.ItemID = "saved" + std::to_string(i);
    Check(items.TryInsert(), "save");
  }
  const auto took = std::chrono::steady_clock::now() - start;
  Company::Close();
  if (saves > 0)
    std::printf("%d saves: %.1f us a save\n", saves,
                std::chrono::duration<double, std::micro>(took).count() / saves);
  return 0;
}
