#include "platform/report/render/pdf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QChar>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/kept_threads.h"
#include "platform/report/render/pdf_file_impl.h"

namespace plr::report {

using namespace pdf;

namespace {

constexpr int kPagesPerGroup = 128;

// A PDF text string (UTF-16BE with its mark, in hexadecimal).
std::string TextString(const std::string& utf8) {
  std::string out = "<FEFF";
  AppendUtf16Hex(out, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  return out + ">";
}

using core::Be16;
using core::Be32;

}  // namespace

// The file's first line, written before the first page: its version.
void PdfFile::Impl::WriteHeader() {
  if (written > 0) return;
  Write("%PDF-" + std::to_string(version / 16) + "." + std::to_string(version % 16) +
        "\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::Impl::NewId() {
  return offsets.NewId();
}

void PdfFile::Impl::Write(const char* p, std::size_t n) {
  if (n == 0) return;
  if (std::fwrite(p, 1, n, out) != n)
    throw RenderError("cannot write the PDF file " + path.string() + ": " + std::strerror(errno));
  written += n;
}

void PdfFile::Impl::BeginObject(int id) {
  offsets.Set(id, written);
  std::string s;
  AppendInt(s, id);
  s += " 0 obj\n";
  Write(s);
}

void PdfFile::Impl::Object(int id, const std::string& body) {
  if (!pending.empty()) {
    auto p = std::make_unique<PendingObject>();
    p->id = id;
    p->text = body;
    pending.push_back(std::move(p));
    return;
  }
  WriteObject(id, body);
}

void PdfFile::Impl::WriteObject(int id, const std::string& body) {
  BeginObject(id);
  Write(body);
  Write("\nendobj\n");
}

// A pending stream object numbered `id`, its buffers those of a written one where one is kept.
std::unique_ptr<PendingObject> PdfFile::Impl::TakePendingStream(int id) {
  std::unique_ptr<PendingObject> p;
  if (spare.empty()) {
    p = std::make_unique<PendingObject>();
  } else {
    p = std::move(spare.back());
    spare.pop_back();
  }
  p->id = id;
  p->stream = true;
  p->failed = false;
  return p;
}

// A compressed stream object with `dict` entries (without /Length and /Filter).
void PdfFile::Impl::StreamObject(int id, const std::string& dict, const char* data, std::size_t size) {
  // A short document deflates its few streams (its fonts, at the end) here: a worker started
  // and handed each stream costs more than the deflating.
  if (workers.threads() == 0 || (pages <= kInlinePages && workers.started() == 0)) {
    WriteStream(id, dict, ThreadDeflater().Run(data, size, level));
    return;
  }
  // A written object's buffers are used again: a stream's bytes are made, deflated and freed by
  // this thread's allocations only (blocks a worker made and this thread freed each had the
  // worker's heap handed back to the system, a call that stops every processor of the process).
  std::unique_ptr<PendingObject> p = TakePendingStream(id);
  p->text = dict;
  p->data.assign(data, size);
  workers.Queue(p.get());
  pending.push_back(std::move(p));
  // Objects go out as their streams are done; the writer runs at most a few streams ahead.
  const auto ahead = static_cast<std::size_t>(4 * workers.threads());
  WritePending(pending.size() > ahead ? pending.size() - ahead : 0);
}

// A content stream deflated ahead, written in its turn; its buffer goes back to the threads that
// make pages.
void PdfFile::Impl::DeflatedStreamObject(int id, std::string&& compressed) {
  if (pending.empty()) {
    WriteStream(id, "", compressed);
  } else {
    std::unique_ptr<PendingObject> p = TakePendingStream(id);
    p->text.clear();
    std::swap(p->data, compressed);
    p->done = true;
    pending.push_back(std::move(p));
    WritePending(0);
  }
  const std::lock_guard lock(spareMutex);
  if (spareDeflated.size() < 64) spareDeflated.push_back(std::move(compressed));
}

void PdfFile::Impl::WriteStream(int id, const std::string& dict, std::string_view compressed) {
  std::string head = "<< ";
  head += dict;
  head += " /Filter /FlateDecode /Length ";
  AppendInt(head, static_cast<long long>(compressed.size()));
  head += " >>\nstream\n";
  BeginObject(id);
  Write(head);
  Write(compressed);
  Write("\nendstream\nendobj\n");
}

// Writes the pending objects in order while their streams are done, waiting for the first
// `atLeast` of them to be done.
void PdfFile::Impl::WritePending(std::size_t atLeast) {
  while (!pending.empty()) {
    PendingObject& p = *pending.front();
    if (!workers.Done(p, atLeast > 0)) return;
    if (p.failed) throw RenderError("cannot compress the PDF pages");
    if (p.stream) {
      WriteStream(p.id, p.text, p.data);
    } else {
      WriteObject(p.id, p.text);
    }
    if (p.stream && spare.size() < 16) spare.push_back(std::move(pending.front()));
    pending.pop_front();
    if (atLeast > 0) --atLeast;
  }
}

// The resource names of a size's font and of a face's own font, made on first use.
const std::string& PdfFile::Impl::FontName(Sized& s) {
  if (s.objectId == 0) {
    s.objectId = NewId();
    s.resourceName = "F" + std::to_string(++fontCount);
  }
  return s.resourceName;
}

const std::string& PdfFile::Impl::FontName(Face& f) {
  if (f.objectId == 0) {
    f.objectId = NewId();
    f.resourceName = "F" + std::to_string(++fontCount);
  }
  return f.resourceName;
}

void PdfFile::Impl::ImageOf(const ImageElement& img, int& id, std::string& name) {
  if (auto it = images.find(img.data); it != images.end()) {
    id = it->second.first;
    name = it->second.second;
    return;
  }
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(img.data.data()),
                          static_cast<int>(img.data.size()))) {
    id = 0;
    return;
  }
  WriteImage(image, img.data, id, name);
}

// Writes `image` (with its alpha channel as a soft mask) as an image object known by `key`.
void PdfFile::Impl::WriteImage(const QImage& image, const std::string& key, int& id, std::string& name) {
  id = NewId();
  name = "Im" + std::to_string(images.size() + 1);
  const bool alpha = image.hasAlphaChannel();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::string pixels;
  pixels.reserve(static_cast<std::size_t>(rgb.width() * rgb.height() * 3));
  for (int y = 0; y < rgb.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)),
                  static_cast<std::size_t>(rgb.width() * 3));
  std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(rgb.width()) + " /Height " +
                     std::to_string(rgb.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  if (alpha) {
    const int maskId = NewId();
    const QImage a = image.convertToFormat(QImage::Format_Alpha8);
    std::string mask;
    for (int y = 0; y < a.height(); ++y)
      mask.append(reinterpret_cast<const char*>(a.constScanLine(y)), static_cast<std::size_t>(a.width()));
    StreamObject(maskId,
                 "/Type /XObject /Subtype /Image /Width " + std::to_string(a.width()) + " /Height " +
                     std::to_string(a.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                 mask.data(), mask.size());
    dict += " /SMask " + std::to_string(maskId) + " 0 R";
  }
  StreamObject(id, dict, pixels.data(), pixels.size());
  images[key] = {id, name};
}

// Writes the current group's page tree node, under the root, and starts a new group.
void PdfFile::Impl::CloseGroup() {
  std::string node = "<< /Type /Pages /Parent ";
  AppendInt(node, pagesRootId);
  node += " 0 R /Count ";
  AppendInt(node, static_cast<long long>(groupPages.size()));
  node += " /Kids [";
  for (int id : groupPages) {
    AppendInt(node, id);
    node += " 0 R ";
  }
  node += "] >>";
  Object(groupIds.back(), node);
  groupPages.clear();
}

PdfFile::PdfFile(const std::filesystem::path& file, int deflateLevel)
    // An empty file (the caller's new work file) is written as it is, not truncated: ext4 flushes a
    // file truncated on opening to the disk as it is closed, a wait on every short PDF.
    : PdfFile(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666), file, deflateLevel) {}

PdfFile::PdfFile(int fd, const std::filesystem::path& file, int deflateLevel) : d_(std::make_unique<Impl>()) {
  d_->path = file;
  d_->offsets.SetFolder(file.parent_path());
  d_->level = std::clamp(deflateLevel, 1, 9);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0) ||
      (d_->out = ::fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw RenderError("cannot write the PDF file " + file.string() + ": " + std::strerror(error));
  }
  // A buffer of its own: setvbuf given none keeps stdio's block-sized one (a write call every 4 KiB).
  constexpr std::size_t kOutBuffer = std::size_t{1} << 18;
  d_->outBuffer = std::make_unique_for_overwrite<char[]>(kOutBuffer);
  std::setvbuf(d_->out, d_->outBuffer.get(), _IOFBF, kOutBuffer);
  d_->writer.d = d_.get();
  d_->NewId();  // 1: the catalog
  d_->resourcesId = d_->NewId();
  d_->pagesRootId = d_->NewId();
  d_->workers.SetLevel(d_->level);
  d_->workers.SetThreads(DefaultDeflateThreads());
}

PdfFile::~PdfFile() {
  d_->workers.Stop();
  if (d_->out) std::fclose(d_->out);
}

int PdfFile::DefaultDeflateThreads() {
  const unsigned cores = core::Processors();
  return cores > 2 ? 2 : 0;
}

void PdfFile::SetDeflateThreads(int threads) {
  if (d_->written == 0 && d_->workers.started() == 0) d_->workers.SetThreads(std::clamp(threads, 0, 16));
}

int PdfFile::pageCount() const {
  return d_->pages;
}
bool PdfFile::pageOpen() const {
  return d_->pageOpen;
}

void PdfFile::SetVersion(int version) {
  if (d_->written == 0 && version / 16 >= 1 && version / 16 <= 2 && version % 16 <= 9)
    d_->version = std::max(version, 0x14);
}

void PdfFile::BeginPage(double widthPoints, double heightPoints) {
  if (d_->finished) throw RenderError("the PDF file is finished");
  d_->WriteHeader();
  if (d_->pageOpen) EndPage();
  d_->pageOpen = true;
  d_->pageWidth = widthPoints;
  d_->pageHeight = heightPoints;
  d_->writer.content.clear();
}

void PdfFile::EndPage() {
  if (!d_->pageOpen) return;
  Impl& d = *d_;
  d.pageOpen = false;
  d.PageObjects(d.pageWidth, d.pageHeight, nullptr);
}

// The objects of a page whose content is made: its content stream (the writer's content, or
// `deflated` made ahead) and the page, in its group of the page tree.
void PdfFile::Impl::PageObjects(double width, double height, std::string* deflated) {
  if (groupPages.empty()) groupIds.push_back(NewId());
  const int contentId = NewId();
  const int pageId = NewId();
  if (deflated != nullptr) {
    DeflatedStreamObject(contentId, std::move(*deflated));
  } else {
    StreamObject(contentId, "", writer.content.data(), writer.content.size());
  }
  std::string page = "<< /Type /Page /Parent ";
  AppendInt(page, groupIds.back());
  page += " 0 R /MediaBox [0 0 ";
  AppendNumber(page, width);
  page += ' ';
  AppendNumber(page, height);
  page += "] /Resources ";
  AppendInt(page, resourcesId);
  page += " 0 R /Contents ";
  AppendInt(page, contentId);
  page += " 0 R >>";
  Object(pageId, page);
  groupPages.push_back(pageId);
  ++pages;
  if (static_cast<int>(groupPages.size()) == kPagesPerGroup) CloseGroup();
}

void PdfFile::Impl::FinishFonts() {
  for (auto& fp : fonts.faces) {
    Face& f = *fp;
    if (!f.embeddable) continue;
    std::vector<Sized*> sized;  // the face's sizes that texts drew with
    for (Sized* s : fonts.sizesInOrder) {
      if (s->face == &f && s->objectId != 0) sized.push_back(s);
    }
    if (f.objectId == 0 && sized.empty()) continue;
    const double scale = 1000.0 / f.unitsPerEm;
    const int descriptorId = NewId(), programId = NewId(), unicodeId = NewId();
    std::string subsetTag = "PLR";
    subsetTag += static_cast<char>('A' + (f.index / 26 / 26) % 26);
    subsetTag += static_cast<char>('A' + (f.index / 26) % 26);
    subsetTag += static_cast<char>('A' + f.index % 26);
    std::string base;
    for (const QChar ch : f.raw.familyName() + f.raw.styleName()) {
      if (ch.isLetterOrNumber() && ch.unicode() < 128) base += static_cast<char>(ch.unicode());
    }
    base = subsetTag + "+" + (base.empty() ? std::string("Font") : base);
    // One Type0 font (and its CID font) for each set of widths; they share the font program, its
    // descriptor and the text of its glyphs.
    auto writeFont = [&](int fontId, const std::string& name, const std::string& widths) {
      const int cidId = NewId();
      Object(fontId, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
                         " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cidId) +
                         " 0 R] /ToUnicode " + std::to_string(unicodeId) + " 0 R >>");
      Object(
          cidId,
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
              std::to_string(descriptorId) + " 0 R /CIDToGIDMap /Identity /DW 0 /W " + widths + " >>");
      fontResources.emplace_back(name, fontId);
    };
    if (f.objectId != 0) {
      std::string widths = "[";
      for (std::size_t g = 0; g < f.used.size(); ++g) {
        if (!f.used[g]) continue;
        AppendInt(widths, static_cast<long long>(g));
        widths += " [";
        AppendInt(widths, f.Width(static_cast<std::uint32_t>(g)));
        widths += "] ";
      }
      widths += "]";
      writeFont(f.objectId, f.resourceName, widths);
    }
    for (Sized* s : sized) {
      // Each glyph's advance at the size, in thousandths of the size; glyphs in a row in one array.
      std::string widths = "[";
      for (std::size_t g = 0; g < s->used.size(); ++g) {
        if (!s->used[g]) continue;
        AppendInt(widths, static_cast<long long>(g));
        widths += " [";
        for (; g < s->used.size() && s->used[g]; ++g) {
          AppendNumber(widths, s->Advance(static_cast<std::uint32_t>(g)) * 1000.0 / s->em);
          widths += ' ';
        }
        widths.back() = ']';
        widths += ' ';
      }
      widths += "]";
      writeFont(s->objectId, s->resourceName, widths);
    }
    const std::string_view head = f.tables->Get("head");
    double bbox[4] = {0, -200, 1000, 900};
    if (head.size() >= 54) {
      for (int i = 0; i < 4; ++i) bbox[i] = static_cast<std::int16_t>(Be16(head.data() + 36 + 2 * i)) * scale;
    }
    std::string descriptor = "<< /Type /FontDescriptor /FontName /" + base + " /Flags ";
    AppendInt(descriptor, 4);
    descriptor += " /FontBBox [";
    for (double v : bbox) {
      AppendNumber(descriptor, v);
      descriptor += ' ';
    }
    descriptor += "] /ItalicAngle ";
    AppendNumber(descriptor, f.italicAngle);
    // The font's own vertical metrics (hhea) and underline thickness (post), as viewers and text
    // extraction read them for the glyphs' boxes.
    const std::string_view hhea = f.tables->Get("hhea");
    const std::string_view post = f.tables->Get("post");
    const double ascender =
        hhea.size() >= 8 ? static_cast<std::int16_t>(Be16(hhea.data() + 4)) * scale : f.raw.ascent() * scale;
    const double descender = hhea.size() >= 8 ? static_cast<std::int16_t>(Be16(hhea.data() + 6)) * scale
                                              : -f.raw.descent() * scale;
    const double stem = post.size() >= 12 ? static_cast<std::int16_t>(Be16(post.data() + 10)) * scale : 80;
    descriptor += " /Ascent ";
    AppendNumber(descriptor, ascender);
    descriptor += " /Descent ";
    AppendNumber(descriptor, descender);
    descriptor += " /CapHeight ";
    AppendNumber(descriptor, ascender);
    descriptor += " /StemV ";
    AppendNumber(descriptor, stem);
    descriptor += " /FontFile2 " + std::to_string(programId) + " 0 R >>";
    Object(descriptorId, descriptor);
    const std::string program = SubsetFontProgram(*f.tables, f.used);
    StreamObject(programId, "/Length1 " + std::to_string(program.size()), program.data(), program.size());
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint32_t, std::u32string>> pairs(f.unicodeOf.begin(), f.unicodeOf.end());
    std::sort(pairs.begin(), pairs.end());
    static const char* const kHex = "0123456789ABCDEF";
    auto hex16 = [](std::string& s, unsigned v) {
      for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(v >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < pairs.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, pairs.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        cmap += '<';
        hex16(cmap, pairs[k].first);
        cmap += "> <";
        for (char32_t u : pairs[k].second) {
          if (u >= 0x10000) {
            u -= 0x10000;
            hex16(cmap, 0xD800 + (u >> 10));
            hex16(cmap, 0xDC00 + (u & 0x3FF));
          } else {
            hex16(cmap, u);
          }
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    StreamObject(unicodeId, "", cmap.data(), cmap.size());
  }
}

void PdfFile::Finish(const PdfFileSettings& settings) {
  Impl& d = *d_;
  if (d.finished) return;
  if (d.pageOpen) EndPage();
  if (d.pages == 0) throw RenderError("the PDF file has no pages");
  if (!d.groupPages.empty()) d.CloseGroup();
  {
    const std::unique_lock alone(d.state);
    d.FinishFonts();
  }
  std::string resources = "<< /ProcSet [/PDF /Text /ImageC] /Font <<";
  for (const auto& [name, id] : d.fontResources) resources += " /" + name + " " + std::to_string(id) + " 0 R";
  resources += " >>";
  if (!d.images.empty()) {
    resources += " /XObject <<";
    for (const auto& [bytes, image] : d.images)
      resources += " /" + image.second + " " + std::to_string(image.first) + " 0 R";
    resources += " >>";
  }
  resources += " >>";
  d.Object(d.resourcesId, resources);
  std::string root = "<< /Type /Pages /Count ";
  AppendInt(root, d.pages);
  root += " /Kids [";
  for (int id : d.groupIds) {
    AppendInt(root, id);
    root += " 0 R ";
  }
  root += "] >>";
  d.Object(d.pagesRootId, root);

  const int infoId = d.NewId();
  std::string info = "<< /Producer " + TextString("plrin");
  const std::pair<const char*, const std::string*> texts[] = {{"/Title", &settings.title},
                                                              {"/Author", &settings.author},
                                                              {"/Subject", &settings.subject},
                                                              {"/Keywords", &settings.keywords},
                                                              {"/Creator", &settings.creator}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) info += std::string(" ") + key + " " + TextString(*text);
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "(D:%Y%m%d%H%M%SZ)", &tm);
  info += std::string(" /CreationDate ") + date + " >>";
  d.Object(infoId, info);

  std::string catalog = "<< /Type /Catalog /Pages " + std::to_string(d.pagesRootId) + " 0 R";
  static const char* const kLayouts[] = {
      "", "/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight", "/TwoPageLeft", "/TwoPageRight"};
  static const char* const kModes[] = {
      "", "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
  static const char* const kPrefs[] = {"/HideToolbar", "/HideMenubar",  "/HideWindowUI",
                                       "/FitWindow",   "/CenterWindow", "/DisplayDocTitle"};
  if (settings.pageLayout > 0 && settings.pageLayout < 7)
    catalog += std::string(" /PageLayout ") + kLayouts[settings.pageLayout];
  if (settings.pageMode > 0 && settings.pageMode < 7)
    catalog += std::string(" /PageMode ") + kModes[settings.pageMode];
  if (settings.viewerPreferences != 0) {
    catalog += " /ViewerPreferences <<";
    for (int i = 0; i < 6; ++i) {
      if (settings.viewerPreferences & (1 << i)) catalog += std::string(" ") + kPrefs[i] + " true";
    }
    catalog += " >>";
  }
  if (settings.version > 0x14 && settings.version / 16 >= 1 && settings.version / 16 <= 2 &&
      settings.version % 16 <= 9) {
    catalog +=
        " /Version /" + std::to_string(settings.version / 16) + "." + std::to_string(settings.version % 16);
  }
  catalog += " >>";
  d.Object(1, catalog);

  d.WritePending(d.pending.size());
  d.workers.Stop();
  const std::uint64_t xref = d.written;
  std::string table = "xref\n0 " + std::to_string(d.offsets.size()) + "\n0000000000 65535 f \n";
  // Written a piece at a time: a long report's table is tens of megabytes.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  table.reserve(kPiece + 64);
  char entry[32];
  d.offsets.ForEach([&](std::uint64_t offset) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    table += entry;
    if (table.size() >= kPiece) {
      d.Write(table);
      table.clear();
    }
  });
  table += "trailer\n<< /Size " + std::to_string(d.offsets.size()) + " /Root 1 0 R /Info " +
           std::to_string(infoId) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  d.Write(table);
  d.finished = true;
  const bool ok = std::fflush(d.out) == 0;
  const int rc = std::fclose(d.out);
  d.out = nullptr;
  if (!ok || rc != 0)
    throw RenderError("cannot write the PDF file " + d.path.string() + ": " + std::strerror(errno));
}

}  // namespace plr::report
