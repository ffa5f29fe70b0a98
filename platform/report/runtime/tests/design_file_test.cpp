/*
 * Checks how design files are written, read and validated, through SaveDesignFile, LoadDesignFile
 * and CheckDesign. The tests start from the fixture's GroupedDesign, alter it or its JSON text,
 * and compare either the design that comes back or the exact wording of the DesignFileError.
 * Loading judges the file's syntax, values, image paths and size, while names and expressions are
 * judged separately by CheckDesign, which needs a report's bindings. Files go to a TempDir made
 * per test, so the tests share no files. The messages hold band and object indexes, so reordering
 * the fixture's bands or objects changes the expected texts.
 */
#include "platform/report/runtime/design_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/report/runtime/tests/fixture.h"
#include "platform/report/tests/test_util.h"
#include "testing/other_system_user.h"

namespace plr::report::runtime {
namespace {

using report::testing::TempDir;
using testing::GroupedDesign;
using testing::TableReport;

TEST(DesignFile, SavedAndLoadedIsTheSameDesign) {
  TempDir dir;
  Design d = GroupedDesign();
  d.landscape = true;
  d.paperName = "a4";
  // The paper's dimensions are filled in beside its name because the test compares whole designs,
  // paper included.
  PaperByName("a4", d.paper);
  d.printer = {"Office Laser", 2, true, false};
  d.copies = 3;
  d.bands[2].objects[0].font = {"Liberation Sans", 10, kFontBold | kFontItalic, 0x0000FF};
  d.bands[2].objects[0].colour = 0x112233;
  d.bands[2].objects[0].background = 0xEEEEEE;
  DesignObject box;
  box.kind = ObjectKind::kBox;
  box.at = {0, 0, 7500, 200};
  box.background = 0xC0C0C0;
  box.lineWidth = 20;
  d.bands[0].objects.push_back(box);
  DesignObject image;
  image.kind = ObjectKind::kImage;
  image.text = "logo.png";
  image.at = {6000, 0, 1000, 300};
  d.bands[0].objects.push_back(image);
  SaveDesignFile(dir / "items.prd", d);
  const Design back = LoadDesignFile(dir / "items.prd");
  // Equality covers what the design's comparison looks at; comparing the JSON as well catches a
  // difference in what would be written next time.
  EXPECT_EQ(back, d);
  EXPECT_EQ(DesignToJson(back), DesignToJson(d));
  // Only the file is left in the folder (no temporary file from the save).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DesignFile, BadFilesAreRefusedSayingWhatAndWhere) {
  TempDir dir;
  const std::string good = DesignToJson(GroupedDesign());
  // Works on a copy of the good text, so the cases stay independent, and changes the first match
  // alone. If the fixture no longer contains the searched text, the expectation reports it and
  // replace() then throws for the npos position, so a stale case cannot pass unnoticed.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // Pairs of file text and the start of the expected message. The last text is valid JSON but an
  // array, so it gets past the syntax and fails on its shape.
  const std::pair<std::string, std::string> cases[] = {
      {good.substr(0, good.size() / 2), "items.prd: line "},  // truncated
      {replace("\"version\": 1", "\"version\": 7"),
       "items.prd: version: format version 7 is not supported (this program reads version 1)"},
      // Far outside int's range: refused as a number, never cast.
      {replace("\"version\": 1", "\"version\": 1e50"),
       "items.prd: version: format version 1e+50 is not supported (this program reads version 1)"},
      {replace("\"version\": 1", "\"version\": 1.5"),
       "items.prd: version: format version 1.5 is not supported (this program reads version 1)"},
      {replace("\"picture\": \"@s10\"", "\"picture\": \"@s10\", \"colour2\": 5"),
       "items.prd: bands[1].objects[0]: unknown field \"colour2\""},
      {replace("\"type\": \"detail\"", "\"type\": \"details\""),
       "items.prd: bands[2].type: unknown value \"details\""},
      {replace("\"copies\": 1", "\"copies\": 0"), "items.prd: copies: must be a whole number from 1 to 999"},
      {replace("\"format\": \"plr-report-design\"", "\"format\": \"other\""),
       "items.prd: format: the file is not a report design"},
      {"[1, 2]", "items.prd: the file does not hold a report design"},
  };
  for (const auto& [text, want] : cases) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before the load opens the file.
    std::ofstream(dir / "items.prd", std::ios::binary | std::ios::trunc) << text;
    try {
      LoadDesignFile(dir / "items.prd");
      // Reached only when nothing was thrown; without it an accepted bad file would skip the catch
      // and pass.
      ADD_FAILURE() << "accepted: " << want;
    } catch (const DesignFileError& e) {
      // Compares just the beginning, because the truncated case fixes no line number or parser
      // wording after "line ".
      EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want);
    }
  }
  // An image outside the design's folder.
  Design d = GroupedDesign();
  DesignObject image;
  image.kind = ObjectKind::kImage;
  image.text = "../secret.png";
  d.bands[0].objects.push_back(image);
  std::ofstream(dir / "items.prd", std::ios::binary | std::ios::trunc) << DesignToJson(d);
  // The inner catch checks the wording and rethrows, so that EXPECT_THROW still sees the exception
  // and its type.
  EXPECT_THROW(
      {
        try {
          LoadDesignFile(dir / "items.prd");
        } catch (const DesignFileError& e) {
          EXPECT_STREQ(e.what(),
                       "items.prd: bands[0].objects[2].text: an image file must lie in the design's folder");
          throw;
        }
      },
      DesignFileError);
  // A file over the size limit is not read at all.
  std::ofstream(dir / "big.prd", std::ios::binary | std::ios::trunc) << good << std::string(2000, ' ');
  // The 2000 added spaces put the file over the limit of 1000 whatever the design's length, and
  // trailing blanks are valid JSON, so size is the sole reason to refuse it.
  try {
    LoadDesignFile(dir / "big.prd", 1000);
    ADD_FAILURE() << "a large file was read";
  } catch (const DesignFileError& e) {
    EXPECT_STREQ(e.what(), "big.prd: the file is larger than 1000 bytes");
  }
}

// Permission bits without the file type. A failed stat also gives 0, which no expectation below
// accepts.
unsigned ModeOf(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Designs are files of their company: every user who reads the company's database reads them too,
// whoever saved them; one that a user cannot read says so.
TEST(DesignFile, ADesignTakesTheCompanysPermissionsAndAnUnreadableOneSaysWhy) {
  TempDir dir;
  // Other users need to pass through the folder; otherwise the reads further down would fail on
  // the folder instead of the file.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  // umask() can be read only by setting it, so the old value is put back at once.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  std::ofstream(dir / "company.db") << "the company";
  ::chmod((dir / "company.db").c_str(), 0664);
  const Design d = GroupedDesign();

  SaveDesignFile(dir / "new.prd", d, dir / "company.db");
  // The group write bit shows that the mode is copied past the umask: 0664 under a umask of 022
  // would otherwise end as 0644.
  EXPECT_EQ(ModeOf(dir / "new.prd"), 0664u);
  // Without the company's file: as files are ordinarily made (the database itself was).
  SaveDesignFile(dir / "plain.prd", d);
  // With a umask of 027, for example, this expects 0640.
  EXPECT_EQ(ModeOf(dir / "plain.prd"), 0644u & ~umask);
  // A design saved again keeps what its owner gave it.
  ::chmod((dir / "new.prd").c_str(), 0640);
  SaveDesignFile(dir / "new.prd", d, dir / "company.db");
  EXPECT_EQ(ModeOf(dir / "new.prd"), 0640u);
  // Executable bits are never passed on.
  ::chmod((dir / "company.db").c_str(), 0775);
  SaveDesignFile(dir / "third.prd", d, dir / "company.db");
  // 0775 less the three executable bits (0111) is 0664.
  EXPECT_EQ(ModeOf(dir / "third.prd"), 0664u);

  auto load = [](const std::filesystem::path& file) {
    // The exception is turned into text inside the callable, so success and refusal both come back
    // as a string to compare.
    return testlib::AsOtherSystemUser([file] {
      try {
        LoadDesignFile(file);
        return std::string("read");
      } catch (const DesignFileError& e) {
        return std::string(e.what());
      }
    });
  };
  // The other users of the company read a design someone saved.
  ::chmod((dir / "plain.prd").c_str(), 0644);
  EXPECT_EQ(load(dir / "plain.prd"), "read");
  // One they may not read is refused saying so.
  ::chmod((dir / "plain.prd").c_str(), 0);
  EXPECT_EQ(load(dir / "plain.prd"),
            "plain.prd: the file cannot be read: permission denied (you have no right to read it or its "
            "folder; the file's owner or the administrator can give it)");
  EXPECT_EQ(load(dir / "gone.prd"), "gone.prd: the file does not exist");
}

TEST(DesignFile, ExpressionsAndNamesAreCheckedAgainstTheBindings) {
  TableReport r;
  // Character positions count from 1: IT:Colour starts at 19 in the filter, and "IT:Qty * " has 9
  // characters, so its missing operand is reported at 10. The order case names IT:Size without its
  // sign.
  const std::pair<std::function<void(Design&)>, std::string> cases[] = {
      {[](Design& d) { d.filter = "IT:Active = 1 AND IT:Colour = 'red'"; },
       "items.prd: filter: unknown name \"IT:Colour\" at character 19"},
      {[](Design& d) { d.order = "+IT:Category,-IT:Size"; }, "items.prd: order: unknown name \"IT:Size\""},
      {[](Design& d) { d.bands[2].objects[0].text = "IT:Nope"; },
       "items.prd: bands[2].objects[0].text: unknown field \"IT:Nope\""},
      {[](Design& d) { d.bands[2].objects[2].text = "IT:Qty * "; },
       "items.prd: bands[2].objects[2].text: the expression ends too early at character 10"},
      {[](Design& d) { d.groups[0].expression = "SHELL('x')"; },
       "items.prd: groups[0].expression: unknown function \"SHELL\" at character 1"},
  };
  for (const auto& [change, want] : cases) {
    // A fresh design per case keeps one case's error from hiding the next.
    Design d = GroupedDesign();
    change(d);
    try {
      CheckDesign(d, r.bindings, "items.prd");
      ADD_FAILURE() << "accepted: " << want;
    } catch (const DesignFileError& e) {
      EXPECT_EQ(e.what(), want);
    }
  }
  // The unchanged design passes, so the refusals above come from the changes.
  EXPECT_NO_THROW(CheckDesign(GroupedDesign(), r.bindings, "items.prd"));
}

}  // namespace
}  // namespace plr::report::runtime
