// The item form's rules that need no window: audit notes, cost codes, pick methods, search words,
// pictures and stored list formats.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/ui/list_format.h"
#include "plrin/domain/items/item_rules.h"
#include "plrin/domain/items/photo.h"
#include "plrin/items/item_common.h"
#include "plrin/items/item_search.h"

namespace plr::in {
namespace {

// Checks the item form's rules by calling them directly with literal values. BuildAuditNotes
// compares the price lists before and after an edit and returns the notes to write; SearchWords
// splits the typed text and MatchesWords tests the pieces against an item. ProbeImageBytes judges
// picture bytes, and TempPicture writes accepted ones to a private file, so the picture tests also
// touch the file system and one forks a child process. D builds prices from decimal text, which
// keeps binary rounding out of the expected values.
core::Decimal D(const char* s) {
  return core::Decimal::FromString(s);
}

// Prices carry up to four decimals, and at least two stay: 12.5 becomes $12.50, while 0.1234 keeps
// all four. Thousands are grouped with commas.
TEST(AuditPriceText, DropsUpToTwoTrailingZeros) {
  const struct {
    const char* price;
    const char* text;
  } cases[] = {{"12.5", "$12.50"},    {"7", "$7.00"},          {"0.1234", "$0.1234"},       {"14", "$14.00"},
               {"999.99", "$999.99"}, {"1234.5", "$1,234.50"}, {"123456.78", "$123,456.78"}};
  for (const auto& c : cases) EXPECT_EQ(AuditPriceText(D(c.price)), c.text) << c.price;
}

TEST(AuditNotes, SalesPricesNewChangedDeletedAndReAdded) {
  const std::vector<SalesPrice> before = {{1, D("10")}, {2, D("12.5")}, {3, D("20")}, {4, D("30")}};
  // Level 2 changed, level 3 deleted, level 4 deleted and added again with the same price, level 5 new.
  const std::vector<SalesPrice> after = {{1, D("10")}, {2, D("14")}, {4, D("30")}, {5, D("7")}};
  // Levels 1 and 4 are equal in both lists and give no note; that level 4 was deleted in between
  // cannot be seen from the two lists. Changes and additions follow the order of the second list,
  // and deletions come last.
  const auto notes = BuildAuditNotes(before, after, {}, {}, nullptr);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], (AuditNote{"Changed Sales Price", "Price level 2 was changed from $12.50 to $14.00"}));
  EXPECT_EQ(notes[1],
            (AuditNote{"New Sales Price", "A new sales price was added:\r\nLevel: 5\r\nPrice: $7.00"}));
  EXPECT_EQ(notes[2],
            (AuditNote{"Deleted Sales Price", "A sales price was deleted:\r\nLevel: 3\r\nPrice: $20.00"}));
}

TEST(AuditNotes, VendorPricePartsFollowWhatChanged) {
  // An unknown vendor yields an empty name, so the expected texts below keep the blank after
  // "(8)", "(9)" and "(10)".
  auto name = [](std::uint32_t id) { return id == 7 ? std::string("Graybar Supply") : std::string(); };
  const std::vector<VendorPrice> before = {
      {7, D("3.5"), "BOX", 1}, {8, D("2"), "EA", 1}, {9, D("1"), "EA", 3}};
  const std::vector<VendorPrice> after = {
      {7, D("3.5"), "BOX", 2}, {8, D("2"), "CASE", 1}, {10, D("4.25"), "RL", 1}};
  const auto notes = BuildAuditNotes({}, {}, before, after, name);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].heading, "Changed Vendor Price");
  // Price and unit of vendor 7 are the same on both sides, so the note has a priority part only.
  EXPECT_EQ(
      notes[0].text,
      "A vendor purchase price was changed\r\nVendor: (7) Graybar Supply\r\nPriority changed from 1 to 2.");
  // The unit alone changed: the price part, with the same price on both sides.
  EXPECT_EQ(notes[1].text,
            "A vendor purchase price was changed\r\nVendor: (8) \r\nPrice changed from $2.00 per EA to $2.00 "
            "per CASE.");
  EXPECT_EQ(notes[2], (AuditNote{"New Vendor Price",
                                 "A new vendor purchase price was added:\r\nVendor: (10) \r\n"
                                 "Price: $4.25 per RL\r\nPriority: 1"}));
  EXPECT_EQ(notes[3], (AuditNote{"Vendor Price Deleted",
                                 "A vendor purchase price was deleted\r\nVendor: (9) \r\n"
                                 "Price: $1.00 per EA\r\nPriority: 3"}));
}

TEST(AuditNotes, NothingChangedNothingWritten) {
  const std::vector<SalesPrice> prices = {{1, D("10")}};
  // The trailing blank in "BOX " must not count as a change, or padded units would produce a note
  // although nothing was edited.
  const std::vector<VendorPrice> vendors = {{7, D("3.5"), "BOX ", 1}};
  const std::vector<VendorPrice> same = {{7, D("3.5"), "BOX", 1}};
  EXPECT_TRUE(BuildAuditNotes(prices, prices, vendors, same, nullptr).empty());
}

TEST(CostCode, CodeOfTheDictionaryAndOneCostTypeLetter) {
  auto exists = [](std::string_view code) { return code == "1000" || code == "1000-" || code == "16120"; };
  // The length says how many leading characters form the code; the one after them must be a cost
  // type letter. "1000-M" at length 5 splits into "1000-" and "M" and passes, but at length 4 the
  // hyphen lands in the letter's place. Lower case is refused, and 99999 fails because the
  // dictionary lacks it.
  const struct {
    const char* code;
    int length;
    bool valid;
  } cases[] = {{"1000-M", 4, false},  // the fifth character, a hyphen, is no cost type
               {"1000-M", 5, true},  {"16120M", 5, true}, {"16120m", 5, false},
               {"16120X", 5, false}, {"16120", 5, false},  // a blank cost type fails
               {"99999L", 5, false}};
  for (const auto& c : cases)
    EXPECT_EQ(ValidCostCode(c.code, c.length, exists), c.valid) << c.code << "/" << c.length;
}

TEST(PickMethod, FromTheCostingMethodForEveryLetter) {
  EXPECT_EQ(PickMethod(false, "F"), "FIFO");
  // Everything but F falls back to LIFO, a blank costing method included.
  for (const char* m : {"L", "S", "A", "C", ""}) EXPECT_EQ(PickMethod(false, m), "LIFO") << m;
  // The serialized flag takes precedence over the costing method.
  EXPECT_EQ(PickMethod(true, "F"), "Serialized");
}

TEST(ActivityText, CutToOneHundredCharacters) {
  // Trailing blanks of both fields are trimmed before the text is put together.
  EXPECT_EQ(ItemActivityText(true, "BOLT-10  ", "Hex bolt  "), "Added item (BOLT-10) Hex bolt");
  // With the "Added item" wording these lengths would give 12 + 25 + 2 + 60 = 99 characters; the
  // other wording is longer and reaches the limit.
  EXPECT_EQ(ItemActivityText(false, std::string(25, 'X'), std::string(60, 'D')).size(), 100u);
}

TEST(SearchWords, CutAtEveryBlank) {
  EXPECT_TRUE(SearchWords("   ").empty());
  EXPECT_EQ(SearchWords("hex bolt"), (std::vector<std::string>{"HEX", "BOLT"}));
  // Two blanks in a row leave an empty word between them, and a leading blank leaves one in front;
  // text of blanks alone gives no words at all.
  EXPECT_EQ(SearchWords("a  b"), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(SearchWords(" a"), (std::vector<std::string>{"", "A"}));
}

TEST(SearchWords, EveryWordSomewhereInIdOrDescription) {
  // Words are looked for independently as substrings, so A and B may sit side by side in "AB-1".
  EXPECT_TRUE(MatchesWords(SearchWords("A B"), "AB-1", "BRASS"));
  EXPECT_TRUE(MatchesWords(SearchWords("bolt"), "X", "DEADBOLT"));
  EXPECT_TRUE(MatchesWords(SearchWords("wire 12"), "WIRE-THHN-12", "Copper"));
  EXPECT_FALSE(MatchesWords(SearchWords("wire 14"), "WIRE-THHN-12", "Copper"));
  // The id and the description are joined by one blank: a word does not span them.
  EXPECT_FALSE(MatchesWords(SearchWords("1COPPER"), "WIRE-1", "COPPER"));
}

TEST(Pictures, KindAndSizeFromTheContentNotTheName) {
  // The explicit length is needed because the bytes contain zeros, at which a plain C string would
  // end. PNG stores its sides high byte first: 03 e8 is 1000 and 01 f4 is 500.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x03\xe8\0\0\x01\xf4", 24);
  const ImageInfo info = ProbeImageBytes(png);
  EXPECT_EQ(info.type, ImageType::kPng);
  EXPECT_EQ(info.width, 1000);
  EXPECT_EQ(info.height, 500);
  EXPECT_FALSE(ProbeImageBytes("#!/bin/sh\nrm -rf ~\n").IsImage());
  // GIF stores its sides low byte first, so 20 00 is 32.
  EXPECT_EQ(ProbeImageBytes(std::string("GIF89a\x10\0\x20\0", 10)).height, 32);
}

// Headers claiming sides no picture has are damaged or hostile: not a picture, whatever the kind.
TEST(Pictures, AbsurdSizesAreNoPicture) {
  // Sixteen fixed bytes, then width and height of four bytes each, high byte first. The lengths
  // are passed explicitly because the arguments contain zeros.
  auto png = [](const char* w, const char* h) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(w, 4) + std::string(h, 4);
  };
  // Width starts at byte 18 and height at byte 22, both low byte first.
  auto bmp = [](const char* w, const char* h) {
    return std::string("BM") + std::string(16, '\0') + std::string(w, 4) + std::string(h, 4) +
           std::string(4, '\0');
  };
  // 65535 is the largest side accepted here. A BMP height may be negative for rows stored
  // top-down: f0 ff ff ff is -16 and is reported as 16. INT_MIN has no positive counterpart in an
  // int, so it has to be refused rather than negated. Refused headers report 0 by 0.
  const struct {
    std::string bytes;
    bool picture;
    int width, height;
  } cases[] = {
      {png("\x7f\xff\xff\xff", "\0\0\0\x10"), false, 0, 0},
      {png("\0\0\0\x10", "\xff\xff\xff\xff"), false, 0, 0},
      {png("\0\x01\0\0", "\0\0\0\x10"), false, 0, 0},  // 65536
      {png("\0\0\xff\xff", "\0\0\xff\xff"), true, 65535, 65535},
      {bmp("\x10\0\0\0", "\0\0\0\x80"), false, 0, 0},         // height INT_MIN
      {bmp("\x10\0\0\0", "\xf0\xff\xff\xff"), true, 16, 16},  // top-down
  };
  for (const auto& c : cases) {
    const ImageInfo info = ProbeImageBytes(c.bytes);
    EXPECT_EQ(info.IsImage(), c.picture) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
  // Writing applies the same size check, so a refused header never becomes a file.
  TempPicture picture;
  EXPECT_FALSE(picture.Write(png("\x7f\xff\xff\xff", "\x7f\xff\xff\xff")));
}

// A process that showed a picture leaves nothing in the temporary folder when it ends.
TEST(Pictures, ThePrivateFolderGoesWithTheProcess) {
  // The child sends its folder's path through this pipe, since the parent cannot see the child's
  // memory.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    TempPicture picture;
    const bool written = picture.Write(std::string("GIF89a\x10\0\x20\0", 10));
    // An empty path reports a failed write to the parent.
    const std::string folder = written ? picture.path().parent_path().string() : std::string();
    const bool sent = ::write(fds[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
    ::close(fds[1]);
    // std::exit does not destroy local objects, so the picture's destructor will not run and the
    // file is removed here explicitly.
    picture.Clear();
    std::exit(written && sent ? 0 : 1);  // a normal end: what is left at exit is cleaned up
  }
  ::close(fds[1]);
  std::string folder;
  char buffer[512];
  // read returns 0 only once no write end is open, which is why the parent closes its own copy
  // first; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    folder.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  // The folder goes while the child is exiting, so the parent must wait for that before it looks.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Without this, an empty path would let the last check pass without testing anything.
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST(Pictures, TemporaryCopyIsPrivateAndRemoved) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24);
  // Declared outside the block so that the path is still known after the destructor has removed
  // the file.
  std::filesystem::path path;
  {
    TempPicture picture;
    EXPECT_FALSE(picture.Write("not a picture"));
    EXPECT_TRUE(picture.Empty());
    ASSERT_TRUE(picture.Write(png));
    path = picture.path();
    // The extension comes from the detected kind, as Write is given bytes and no name.
    EXPECT_EQ(path.extension(), ".png");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask covers the permission bits of group and others; none may be set, on the file or on
    // its folder.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by others";
    struct stat folder {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0077, 0u);
    // A second picture replaces the first file.
    ASSERT_TRUE(picture.Write(png));
    // The new file has another name even for identical bytes, so a path kept from before is stale
    // and must be read again.
    EXPECT_FALSE(std::filesystem::exists(path));
    path = picture.path();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Pictures, FitHeightFirstThenWidth) {
  // Height 500 is cut to 320, which makes the width 640; that is still over 410, so the width is
  // cut to 410 and the height becomes 205.
  EXPECT_EQ(FitPicture({1000, 500}, {410, 320}), (PictureSize{410, 205}));
  // Cutting 400 to 180 gives a width of 45, which already fits.
  EXPECT_EQ(FitPicture({100, 400}, {164, 180}), (PictureSize{45, 180}));
  // A picture smaller than the frame is not enlarged.
  EXPECT_EQ(FitPicture({100, 50}, {164, 180}), (PictureSize{100, 50}));
}

TEST(StoredListFormat, OnlyWidthsOfTheSameColumnsAreTaken) {
  const std::string design = "50L(2)|M*~Item ID~@s15@105L(2)|M*~Description~@s60@";
  // Builds a fresh control for each case, so that one stored format cannot affect the next.
  auto control = [&] {
    ui::Control c;
    c.kind = ui::ControlKind::kList;
    c.format = *ui::ListFormat::Parse(design);
    c.formatText = design;
    return c;
  };
  ui::Control c = control();
  // Only the widths differ from the design, 50 to 80 and 105 to 90, so the stored format is taken.
  EXPECT_TRUE(ApplyStoredListFormat(c, "80L(2)|M*~Item ID~@s15@90L(2)|M*~Description~@s60@"));
  EXPECT_EQ(c.format.columns[0].width, 80);
  EXPECT_EQ(c.format.columns[1].width, 90);
  // One mismatch refuses the whole string, even where the other columns agree.
  const char* refused[] = {"80L(2)|M*~Item ID~@s15@",  // a column missing
                           "80L(2)|M*~Item ID~@s15@90L(2)|M*~Description~@s60@20L|M~X~@s1@",  // a column more
                           "80L(2)|M*~Item ID~@s25@90L(2)|M*~Description~@s60@",  // another picture
                           "80L(2)|M*~Item~@s15@90L(2)|M*~Description~@s60@",     // another header
                           "80L(2)|M*~Item ID~@s15@90L(2)|M*~Description~@s60",   // malformed
                           "'; DROP TABLE INMASTER; --"};
  for (const char* stored : refused) {
    ui::Control d = control();
    EXPECT_FALSE(ApplyStoredListFormat(d, stored)) << stored;
    // A refusal must leave the design untouched, with no widths taken over from the columns that
    // did match.
    EXPECT_EQ(d.format.ToString(), control().format.ToString()) << stored;
  }
}

}  // namespace
}  // namespace plr::in
