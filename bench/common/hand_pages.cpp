/*
 * Builds report pages in memory from drawing calls and writes each one out as it is completed. The
 * constructor opens page 1; callers then ask Row for a top position and draw at it, and Row
 * changes page when space runs out. Close must come last, since it writes the page still open.
 */
#include "bench/common/hand_pages.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace plr::bench {

HandPages::HandPages(report::RunFolder& folder, int bodyTop, int bodyBottom, Draw start, Draw finish)
    : folder_(folder),
      bodyTop_(bodyTop),
      bodyBottom_(bodyBottom),
      start_(std::move(start)),
      finish_(std::move(finish)) {
  // Start adds one to the current number, so zero here makes the first page 1.
  page_.header.pageNumber = 0;
  Start();
}

void HandPages::Start() {
  // Saved before the page is replaced, which would lose the number.
  const int number = page_.header.pageNumber + 1;
  page_ = report::PagePicture();
  page_.header.pageNumber = number;
  y_ = bodyTop_;
  if (start_) start_(*this);
}

void HandPages::Finish() {
  // Draws before the page is encoded, or the footer would miss the file.
  if (finish_) finish_(*this);
  files_.push_back(folder_.WriteNextPage(page_.header.pageNumber, report::EncodePage(page_)));
}

int HandPages::Row(int height, int keep) {
  // With the bottom at 200, a row of 15 at 180 fits alone, but with keep 10 it needs 205 and moves
  // on. A row too tall for any page is still placed when it starts at the body's top.
  if (y_ + height + keep > bodyBottom_ && y_ > bodyTop_) {
    Finish();
    Start();
  }
  const int top = y_;
  y_ += height;
  return top;
}

void HandPages::Text(int x, int y, int w, int h, std::string text, report::Align align, int style,
                     const char* font, int size) {
  if (text.empty()) return;
  report::TextRun r;
  r.at = report::Rect{x, y, w, h};
  r.align = align;
  r.fontName = font;
  r.fontSize = size;
  r.fontStyle = style;
  r.text = std::move(text);
  page_.elements.emplace_back(std::move(r));
}

// Acts on the newest element only, so it must directly follow its Text; after a Line or Box it
// does nothing.
void HandPages::Wrap() {
  if (page_.elements.empty()) return;
  if (auto* t = std::get_if<report::TextRun>(&page_.elements.back())) t->wrap = true;
}

void HandPages::Stretch(int percent) {
  if (page_.elements.empty()) return;
  if (auto* t = std::get_if<report::TextRun>(&page_.elements.back())) t->stretch = percent;
}

void HandPages::Line(int x1, int y1, int x2, int y2, int width) {
  report::LineElement l;
  l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2, l.width = width;
  page_.elements.emplace_back(l);
}

void HandPages::Box(int x, int y, int w, int h, core::Colour colour, core::Colour fill) {
  report::BoxElement b;
  b.at = report::Rect{x, y, w, h};
  b.colour = colour;
  b.fill = fill;
  page_.elements.emplace_back(b);
}

std::vector<std::filesystem::path> HandPages::Close() {
  Finish();
  // Hands the list over, so this is called once.
  return std::move(files_);
}

void DumpPageWhenAsked(const std::filesystem::path& pageFile, const std::string& name) {
  const char* folder = std::getenv("PLR_BENCH_PAGES");
  if (folder == nullptr || *folder == '\0') return;
  std::ofstream(std::filesystem::path(folder) / name) << report::DumpPage(report::ReadPageFile(pageFile));
}

}  // namespace plr::bench
