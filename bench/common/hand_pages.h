// Pages drawn by hand, the floor of the report benchmarks: page pictures built directly (no report
// definition, bands or layout engine) and written as page files, one write each. A row is placed
// below the last one; when it does not fit above the body's bottom the page is finished (its
// footer drawn by `finish`, the file written) and a new one started (its header drawn by `start`).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"

namespace plr::bench {

class HandPages {
 public:
  using Draw = std::function<void(HandPages&)>;
  HandPages(report::RunFolder& folder, int bodyTop, int bodyBottom, Draw start, Draw finish);

  // The top of a new row of `height`, on a new page when it (and `keep` below it, for a row that
  // stays with the next) does not fit on this one.
  int Row(int height, int keep = 0);
  // A text run (empty texts are not drawn), a line, a box.
  void Text(int x, int y, int w, int h, std::string text, report::Align align = report::Align::kLeft,
            int style = report::kFontNormal, const char* font = "Arial Narrow", int size = 8);
  // The last text run wraps in its box (a text control that grows).
  void Wrap();
  // The last text run is drawn at `percent` of its font's width (as the engine condenses a text that
  // would not fit its box).
  void Stretch(int percent);
  void Line(int x1, int y1, int x2, int y2, int width);
  void Box(int x, int y, int w, int h, core::Colour colour, core::Colour fill);
  int page() const { return page_.header.pageNumber; }
  // Finishes the last page; answers the page files in order.
  std::vector<std::filesystem::path> Close();

 private:
  void Start();
  void Finish();

  report::RunFolder& folder_;
  int bodyTop_, bodyBottom_;
  Draw start_, finish_;
  report::PagePicture page_;
  int y_ = 0;
  std::vector<std::filesystem::path> files_;
};

// The page dump of `pageFile` into `<folder>/<name>` when the environment names a folder in
// PLR_BENCH_PAGES (to compare a library's page with its floor's); nothing otherwise.
void DumpPageWhenAsked(const std::filesystem::path& pageFile, const std::string& name);

}  // namespace plr::bench
