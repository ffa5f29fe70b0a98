#include <gtest/gtest.h>

#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"

namespace plr::report {
namespace {

using testing::TempDir;

PagePicture SamplePage() {
  PagePicture page;
  page.header = PageHeader{1000, 11000, 8500, true, 3};
  TextRun t;
  t.at = Rect{500, 600, 2000, 167};
  t.align = Align::kCenter;
  t.wrap = true;
  t.fontName = "Arial Narrow";
  t.fontSize = 8;
  t.fontStyle = kFontBold | kFontItalic;
  t.colour = 0x123456;
  t.background = 0xC0C0C0;
  t.text = "Tab\there, \"quoted\" \\ and ünïcödé";
  page.elements.emplace_back(t);
  // A value drawn condensed to its box.
  t.wrap = false;
  t.stretch = 72;
  t.text = "FIXT-TROF-2X2-30W-30K-AB";
  page.elements.emplace_back(t);
  page.elements.emplace_back(LineElement{500, 1000, 8000, 1000, 0, core::kColourBlack});
  page.elements.emplace_back(BoxElement{Rect{0, 0, 7500, 450}, 10, core::kNoColour, 0xC0C0C0, true});
  page.elements.emplace_back(ImageElement{Rect{1, 2, 3, 4}, std::string("\x89PNG\0\1\2", 7)});
  return page;
}

TEST(PagePictureTest, FileRoundTripKeepsEveryElement) {
  TempDir dir;
  const PagePicture page = SamplePage();
  WritePageFile(dir / "p.plp", page);
  EXPECT_EQ(ReadPageFile(dir / "p.plp"), page);
  const auto header = ReadPageHeader(dir / "p.plp");
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(*header, page.header);
  EXPECT_DOUBLE_EQ(header->WidthPoints(), 792.0);
  EXPECT_DOUBLE_EQ(header->HeightPoints(), 612.0);
}

// The bytes of a page file are those its format (page_picture.h) lays down, field by field: a writer
// and a reader that agreed on another layout would still read back what they wrote.
TEST(PagePictureTest, PageFileBytesFollowTheFormat) {
  struct Bytes {
    std::string out;
    Bytes& U8(int v) {
      out.push_back(static_cast<char>(v));
      return *this;
    }
    Bytes& I32(std::int64_t v) {
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
      return *this;
    }
    Bytes& Str(std::string_view s) {
      I32(static_cast<std::int64_t>(s.size()));
      out += s;
      return *this;
    }
    // An element: its kind, its body's length, its body.
    Bytes& Element(int kind, const Bytes& body) {
      U8(kind).I32(static_cast<std::int64_t>(body.out.size()));
      out += body.out;
      return *this;
    }
  };
  // The header: version 1, 1000 units an inch, 11000 x 8500, landscape, page 3, five elements.
  Bytes want;
  want.out = std::string("PLRPAGE\x1A", 8);
  want.U8(1).U8(0).U8(0xE8).U8(0x03).I32(11000).I32(8500).U8(1).U8(0).I32(3).I32(5);
  // A text: its place; centred, wrapped; its font; its colours; its text.
  Bytes text;
  text.I32(500).I32(600).I32(2000).I32(167);
  text.U8(2).U8(1);
  text.Str("Arial Narrow").I32(8).I32(kFontBold | kFontItalic);
  text.I32(0x123456).I32(0xC0C0C0);
  text.Str("Tab\there, \"quoted\" \\ and ünïcödé");
  want.Element(1, text);
  // A condensed text ends with its stretch.
  Bytes condensed;
  condensed.I32(500).I32(600).I32(2000).I32(167);
  condensed.U8(2).U8(0);
  condensed.Str("Arial Narrow").I32(8).I32(kFontBold | kFontItalic);
  condensed.I32(0x123456).I32(0xC0C0C0);
  condensed.Str("FIXT-TROF-2X2-30W-30K-AB").I32(72);
  want.Element(1, condensed);
  want.Element(2, Bytes().I32(500).I32(1000).I32(8000).I32(1000).I32(0).I32(0));
  want.Element(3, Bytes().I32(0).I32(0).I32(7500).I32(450).I32(10).I32(-1).I32(0xC0C0C0).U8(1));
  want.Element(4, Bytes().I32(1).I32(2).I32(3).I32(4).Str(std::string_view("\x89PNG\0\1\2", 7)));
  EXPECT_EQ(EncodePage(SamplePage()), want.out);
  EXPECT_EQ(DecodePage(want.out), SamplePage());
}

TEST(PagePictureTest, DumpShowsOneLinePerElement) {
  EXPECT_EQ(DumpPage(SamplePage()),
            "page 3 size 11000x8500 landscape\n"
            "text 500,600 2000x167 center \"Arial Narrow\" 8 4796 0x123456 bg=0xC0C0C0 wrap "
            "\"Tab\\there, \\\"quoted\\\" \\\\ and ünïcödé\"\n"
            "text 500,600 2000x167 center \"Arial Narrow\" 8 4796 0x123456 bg=0xC0C0C0 stretch=72 "
            "\"FIXT-TROF-2X2-30W-30K-AB\"\n"
            "line 500,1000 8000,1000 width=0 0x000000\n"
            "box 0,0 7500x450 width=10 none fill=0xC0C0C0 round\n"
            "image 1,2 3x4 bytes=7 hash=a2283c1e\n");
}

TEST(PagePictureTest, DamagedFilesAreRefusedWithAReason) {
  const std::string good = EncodePage(SamplePage());
  struct Case {
    std::string bytes;
    const char* message;
  };
  std::string badVersion = good;
  badVersion[8] = 9;
  std::string hugeCount = good;
  hugeCount[26] = hugeCount[27] = hugeCount[28] = '\xFF';
  std::string noSize = good;
  noSize[12] = noSize[13] = noSize[14] = noSize[15] = 0;
  const Case cases[] = {
      {"", "not a page file"},           {"GIF89a..........................", "not a page file"},
      {good.substr(0, 20), "cut short"}, {good.substr(0, good.size() - 3), "cut short"},
      {badVersion, "version 9"},         {hugeCount, "damaged"},
      {noSize, "no page size"},
  };
  for (const auto& c : cases) {
    try {
      DecodePage(c.bytes, "x.plp");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const PageFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("x.plp: ", 0), 0u);
    }
  }
  TempDir dir;
  std::ofstream(dir / "not-a-page.bin") << "something else entirely, long enough";
  EXPECT_FALSE(ReadPageHeader(dir / "not-a-page.bin").has_value());
  EXPECT_FALSE(ReadPageHeader(dir / "missing.plp").has_value());
  EXPECT_THROW(ReadPageFile(dir / "missing.plp"), PageFileError);
}

// A file cut anywhere, or an element whose body stops before its last field, is refused with a
// reason, whatever field the cut falls in.
TEST(PagePictureTest, EveryCutIsRefused) {
  const std::string good = EncodePage(SamplePage());
  auto refused = [](const std::string& bytes) -> std::string {
    try {
      DecodePage(bytes, "x.plp");
    } catch (const PageFileError& e) {
      return e.what();
    }
    return "accepted";
  };
  // From the key's 8 bytes on (fewer are no page file at all).
  for (std::size_t size = 8; size < good.size(); ++size) {
    const std::string why = refused(good.substr(0, size));
    EXPECT_TRUE(why.find("cut short") != std::string::npos || why.find("damaged") != std::string::npos)
        << size << " bytes: " << why;
  }
  // The first element, a text without a stretch, needs every byte of its body.
  const auto textLength = static_cast<std::uint32_t>(static_cast<std::uint8_t>(good[31]) |
                                                     static_cast<std::uint8_t>(good[32]) << 8);
  for (std::uint32_t length = 0; length < textLength; ++length) {
    std::string bytes = good;
    bytes[31] = static_cast<char>(length & 0xFF);
    bytes[32] = static_cast<char>(length >> 8);
    EXPECT_NE(refused(bytes).find("cut short"), std::string::npos) << length << " bytes of body";
  }
}

TEST(PagePictureTest, ElementKindsOfLaterVersionsAreSkipped) {
  PagePicture page;
  page.elements.emplace_back(LineElement{1, 2, 3, 4, 5, 6});
  std::string bytes = EncodePage(page);
  // Append an element of an unknown kind 99 with a 3-byte body, then a known one.
  bytes[26] = 3;
  bytes += std::string("\x63\x03\x00\x00\x00xyz", 8);
  PagePicture tail;
  tail.elements.emplace_back(BoxElement{Rect{1, 1, 1, 1}, 1, 1, 1, false});
  const std::string tailBytes = EncodePage(tail);
  bytes += tailBytes.substr(30);
  const PagePicture read = DecodePage(bytes);
  ASSERT_EQ(read.elements.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<LineElement>(read.elements[0]));
  EXPECT_TRUE(std::holds_alternative<BoxElement>(read.elements[1]));
}

// A thread decodes page after page into one picture (DecodePageInto), its elements used again where
// the kinds agree: each page reads as it reads alone, whatever page was decoded before it.
TEST(PagePictureTest, PagesDecodedIntoOnePictureReadAsAlone) {
  const PagePicture sample = SamplePage();
  // The sample's texts with their stretch and strings changed (the condensed text not condensed).
  PagePicture retext = sample;
  std::get<TextRun>(retext.elements[0]).text = "short";
  std::get<TextRun>(retext.elements[1]).stretch = 100;
  std::get<TextRun>(retext.elements[1]).fontName = "Times New Roman, a longer name";
  // Fewer elements, of other kinds at the sample's places.
  PagePicture other;
  other.header = PageHeader{1000, 8500, 11000, false, 9};
  other.elements.emplace_back(BoxElement{Rect{5, 6, 7, 8}, 2, 0x0000FF, core::kNoColour, false});
  other.elements.emplace_back(LineElement{9, 8, 7, 6, 5, 4});
  // More elements than the sample.
  PagePicture more = sample;
  for (const PageElement& e : sample.elements) more.elements.push_back(e);
  std::string unknown = EncodePage(other);
  // A kind of a later version between the two known ones: skipped, not kept.
  unknown[26] = 3;
  unknown.insert(30 + 5 + 29, std::string("\x63\x02\x00\x00\x00zz", 7));
  const std::vector<std::string> pages = {EncodePage(sample), EncodePage(retext),        EncodePage(other),
                                          EncodePage(more),   EncodePage(PagePicture{}), unknown};
  for (std::size_t before = 0; before < pages.size(); ++before) {
    for (std::size_t page = 0; page < pages.size(); ++page) {
      PagePicture into = DecodePage(pages[before]);
      DecodePageInto(pages[page], into);
      EXPECT_EQ(into, DecodePage(pages[page])) << "page " << page << " after page " << before;
    }
  }
  EXPECT_EQ(DecodePage(unknown), other);
  // A page that cannot be read is refused as DecodePage refuses it.
  PagePicture into = sample;
  EXPECT_THROW(DecodePageInto(pages[0].substr(0, 40), into, "x.plp"), PageFileError);
}

// Packed pages read into one room (as the PDF's page threads read them) are the pages' bytes, a long
// page after a short one and a short after a long.
TEST(PagePictureTest, PackedPagesReadIntoOneRoom) {
  TempDir dir;
  RunFolder folder(dir.path());
  PagePicture longPage = SamplePage();
  for (int i = 0; i < 200; ++i)
    longPage.elements.push_back(SamplePage().elements[static_cast<std::size_t>(i % 5)]);
  PagePicture shortPage;
  shortPage.elements.emplace_back(LineElement{1, 2, 3, 4, 5, 6});
  const std::vector<std::string> bytes = {EncodePage(shortPage), EncodePage(longPage), EncodePage(shortPage),
                                          EncodePage(SamplePage())};
  std::vector<std::filesystem::path> names;
  for (const std::string& b : bytes) names.push_back(folder.PackPage(b));
  std::string room;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<std::string_view> read = ReadPackedPageInto(names[i], room);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes[i]) << "page " << i;
    EXPECT_EQ(*read, *ReadPackedPage(names[i]));
  }
  EXPECT_FALSE(ReadPackedPageInto(dir / "page0001.plp", room).has_value());
}

// The pack's threads take pages a batch at a time; a page read before its batch is full (a preview
// of a run still printing) is packed for its reader, page after page, and the run goes on.
TEST(PagePictureTest, PackedPageReadAsSoonAsItIsHanded) {
  TempDir dir;
  RunFolder folder(dir.path());
  std::string room;
  for (int i = 1; i <= 20; ++i) {
    PagePicture page = SamplePage();
    page.header.pageNumber = i;
    const std::string bytes = EncodePage(page);
    const std::filesystem::path name = i % 2 == 0 ? folder.PackPage(bytes) : folder.PackPage(page);
    const std::optional<std::string_view> read = ReadPackedPageInto(name, room);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes) << "page " << i;
  }
}

// A pack of many pages of different sizes, one of them written again while pages still come (its new
// bytes land between earlier and later pages in the pack's file): every page reads back as it was
// last written, whichever order the pages are read in.
TEST(PagePictureTest, PackedPagesReadBackAroundAPageWrittenAgain) {
  TempDir dir;
  RunFolder folder(dir.path());
  std::vector<std::string> bytes;
  std::vector<std::filesystem::path> names;
  const auto pack = [&](std::size_t pages) {
    for (std::size_t i = 0; i < pages; ++i) {
      const std::size_t n = bytes.size();
      std::string page;
      for (std::size_t k = 0; k < 40 + n * 37 % 500; ++k)
        page += static_cast<char>('a' + (n * 7 + k * k) % 26);
      bytes.push_back(page);
      names.push_back(folder.PackPage(page));
    }
  };
  pack(150);
  ASSERT_EQ(*ReadPackedPage(names.back()), bytes.back());  // the pages so far are in the file
  bytes[70] = std::string(3000, 'z');
  ASSERT_TRUE(WritePackedPage(names[70], bytes[70]));
  pack(150);
  for (std::size_t i = names.size(); i-- > 0;) EXPECT_EQ(*ReadPackedPage(names[i]), bytes[i]) << "page " << i;
  for (std::size_t i = 0; i < names.size(); i += 13) {
    EXPECT_EQ(*ReadPackedPageHead(names[i], 16), bytes[i].substr(0, 16)) << "page " << i;
  }
}

}  // namespace
}  // namespace plr::report
