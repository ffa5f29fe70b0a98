// The inventory library's procedures as the host's menu offers them: by area, under readable names,
// with the identifier the library exports. A report procedure that prints a saved limit set names
// its family, and the menu has the set chosen first; the user-designed item list prints the
// company's design, and the report designer opens over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace plr::host {

enum class MenuAction {
  kCall,      // call the procedure with the request chosen
  kSavedSet,  // choose one of the family's saved sets, then print it
  kDesign,    // print the company's design of the user-designed list
  kDesigner,  // open the report designer over that design
};

// The requests a procedure takes in GLOBALREQUEST, offered in the menu's request box.
enum class Requests {
  kNone,  // none: the box is not shown
  kList,  // a list: 0 none, 4 select (a lookup), 6 view
  kForm,  // a form: 1 insert, 2 change, 3 delete, 6 view
};
// The request numbers and their names for a kind ({0, "none"}, {4, "select"}, ...).
std::vector<std::pair<int, std::string>> RequestChoices(Requests requests);

struct DocumentedProcedure {
  const char* name;   // mixed case, as the library exports it ("BrowseINMaster")
  const char* area;   // menu group ("Items")
  const char* title;  // what the menu shows ("Item list")
  Requests requests = Requests::kNone;
  MenuAction action = MenuAction::kCall;
  const char* family = "";  // kSavedSet: POL:Report of the family's sets ("IN Value")
};

// What "(second file set)" in a title means, in words.
extern const char* const kSecondFileSetNote;

// The procedures in menu order (a procedure may come twice, for two actions).
const std::vector<DocumentedProcedure>& DocumentedProcedures();
// The menu groups in order.
std::vector<std::string> ProcedureAreas();
// The title of an exported procedure the menu does not list (a library newer than this host): its
// identifier in words ("BrowseErrQue" -> "Browse err que").
std::string ReadableName(const std::string& identifier);

// A saved limit set of the current company.
struct SavedSet {
  std::uint32_t id = 0;
  std::string title;
  std::string owner;
};
// The sets of a family (POL:Report), by title; none when they cannot be read.
std::vector<SavedSet> SavedSetsOf(const std::string& family);

// The company's report designs: the folder "reports" in its data folder, and its first design file
// (".prd", by name); empty when there is none.
std::filesystem::path DesignFolder(const std::filesystem::path& dataFolder);
std::filesystem::path FirstDesign(const std::filesystem::path& dataFolder);

}  // namespace plr::host
