// Pages made ahead of the writing thread: each made and deflated on the thread that calls MakePage,
// added by the writing thread in its turn (AddPage), or drawn there when it needs what only the
// writing thread brings into the file.
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/report/render/pdf_file_impl.h"

namespace plr::report {

using namespace pdf;

struct PdfFile::MadePage::Data {
  const PdfFile::Impl* file = nullptr;
  double width = 0, height = 0;
  bool made = false;
  std::string deflated;                // the content stream, when made
  std::optional<PagePicture> picture;  // the page to draw on the writing thread, when not
};

PdfFile::MadePage::MadePage() = default;
PdfFile::MadePage::~MadePage() = default;
PdfFile::MadePage::MadePage(MadePage&&) noexcept = default;
PdfFile::MadePage& PdfFile::MadePage::operator=(MadePage&&) noexcept = default;
bool PdfFile::MadePage::made() const {
  return d_ != nullptr && d_->made;
}

PdfFile::MadePage PdfFile::MakePage(const PagePicture& page, double widthPoints, double heightPoints) const {
  MadePage out;
  out.d_ = std::make_unique<MadePage::Data>();
  MadePage::Data& m = *out.d_;
  m.file = d_.get();
  m.width = widthPoints;
  m.height = heightPoints;
  // Each thread's own making and deflating, kept from one page to the next.
  thread_local Impl::Maker maker;
  Deflater& deflater = ThreadDeflater();
  maker.d = d_.get();
  maker.ahead = true;
  maker.lastSized = nullptr;  // another file's, or one of this file made since
  maker.content.clear();
  try {
    {
      const std::shared_lock shared(d_->state);
      maker.Picture(page, 0, 0, widthPoints, heightPoints, heightPoints);
    }
    {
      const std::lock_guard lock(d_->spareMutex);
      if (!d_->spareDeflated.empty()) {
        m.deflated = std::move(d_->spareDeflated.back());
        d_->spareDeflated.pop_back();
      }
    }
    const std::string_view compressed = deflater.Run(maker.content.data(), maker.content.size(), d_->level);
    m.deflated.assign(compressed.data(), compressed.size());
    m.made = true;
  } catch (...) {
    // Left for the writing thread, which draws it as BeginPage, Draw and EndPage do (and meets any
    // failure there). The page is copied only then: the caller's picture stays the caller's.
    m.picture = page;
  }
  return out;
}

void PdfFile::AddPage(MadePage page) {
  if (!page.d_ || page.d_->file != d_.get()) throw RenderError("the page was made for another PDF file");
  MadePage::Data& m = *page.d_;
  if (!m.made) {
    BeginPage(m.width, m.height);
    Draw(*m.picture, 0, 0, m.width, m.height);
    EndPage();
    return;
  }
  if (d_->finished) throw RenderError("the PDF file is finished");
  d_->WriteHeader();
  if (d_->pageOpen) EndPage();
  d_->PageObjects(m.width, m.height, &m.deflated);
}

}  // namespace plr::report
