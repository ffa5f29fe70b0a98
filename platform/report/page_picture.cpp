#include "platform/report/page_picture.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plr::report {

namespace {

constexpr char kMagic[8] = {'P', 'L', 'R', 'P', 'A', 'G', 'E', '\x1A'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = kPageHeaderSize;

enum ElementKind : std::uint8_t { kText = 1, kLine = 2, kBox = 3, kImage = 4 };
// An element's kind is its place in PageElement's alternatives, from 1.
static_assert(std::variant_size_v<PageElement> == 4 &&
              std::is_same_v<std::variant_alternative_t<0, PageElement>, TextRun> &&
              std::is_same_v<std::variant_alternative_t<1, PageElement>, LineElement> &&
              std::is_same_v<std::variant_alternative_t<2, PageElement>, BoxElement> &&
              std::is_same_v<std::variant_alternative_t<3, PageElement>, ImageElement>);

// Writes a page file's little-endian fields into room made for the whole page at once (BodySize):
// a page has hundreds of elements of a dozen fields each, and a field is then a store at a cursor,
// not an append that checks and grows the string.
class Writer {
 public:
  explicit Writer(char* at) : at_(at) {}
  void U8(std::uint8_t v) { *at_++ = static_cast<char>(v); }
  void U16(std::uint16_t v) {
    at_[0] = static_cast<char>(v & 0xFF);
    at_[1] = static_cast<char>(v >> 8);
    at_ += 2;
  }
  void U32(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &v, 4);
    } else {
      for (int i = 0; i < 4; ++i) at_[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    at_ += 4;
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void Bytes(const char* p, std::size_t n) {
    std::memcpy(at_, p, n);
    at_ += n;
  }
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  void RectOut(const Rect& r) {
    I32(r.x);
    I32(r.y);
    I32(r.width);
    I32(r.height);
  }
  const char* at() const { return at_; }

 private:
  char* at_;
};

// Reads a page file's little-endian fields. Every read checks its room first; a page has hundreds
// of elements of a dozen fields each, so the reads are inline loads and the failure is out of line.
// Fields read one after another with nothing checked between them take their room at once (Take):
// the file is cut short at the same field either way.
class Reader {
 public:
  Reader(std::string_view bytes, std::size_t begin, std::size_t end, const std::string& what)
      : base_(bytes.data()), at_(bytes.data() + begin), end_(bytes.data() + end), what_(what) {}

  void Need(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) [[unlikely]]
      CutShort();
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(*at_++);
  }
  std::uint16_t U16() {
    Need(2);
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(at_[0]) |
                                              (static_cast<std::uint8_t>(at_[1]) << 8));
    at_ += 2;
    return v;
  }
  std::uint32_t U32() {
    Need(4);
    const std::uint32_t v = Load32(at_);
    at_ += 4;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // The next `n` bytes, to be read by the loads below.
  const char* Take(std::size_t n) {
    Need(n);
    const char* p = at_;
    at_ += n;
    return p;
  }
  static std::uint32_t U32At(const char* p) { return Load32(p); }
  static std::int32_t I32At(const char* p) { return static_cast<std::int32_t>(Load32(p)); }
  static Rect RectAt(const char* p) { return Rect{I32At(p), I32At(p + 4), I32At(p + 8), I32At(p + 12)}; }
  // A string of `n` bytes (its length read before) into `s`.
  void Bytes(std::uint32_t n, std::string& s) { s.assign(Take(n), n); }
  std::size_t pos() const { return static_cast<std::size_t>(at_ - base_); }
  void Seek(std::size_t p) { at_ = base_ + p; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  static std::uint32_t Load32(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    } else {
      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0])) |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[1])) << 8 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[2])) << 16 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[3])) << 24;
    }
  }
  [[noreturn, gnu::noinline, gnu::cold]] void CutShort() const {
    throw PageFileError(what_ + ": the page file is cut short");
  }

  const char* base_;
  const char* at_;
  const char* end_;
  const std::string& what_;
};

// A text made in its place as a declared one is made: made from nothing (value-initialized), it
// would have all its bytes cleared first.
struct NewText {
  operator TextRun() const {
    TextRun t;
    return t;
  }
};

// Element `n` of a page being decoded, as a `T`: the element already there when it is one (its
// strings keep their room), else one made in its place, or at the end.
template <class T>
T& Slot(std::vector<PageElement>& elements, std::size_t n) {
  if (n < elements.size()) {
    if (T* kept = std::get_if<T>(&elements[n])) return *kept;
    if constexpr (std::is_same_v<T, TextRun>) {
      return elements[n].emplace<TextRun>(NewText{});
    } else {
      return elements[n].emplace<T>();
    }
  }
  if constexpr (std::is_same_v<T, TextRun>) {
    return std::get<TextRun>(elements.emplace_back(std::in_place_type<TextRun>, NewText{}));
  } else {
    return std::get<T>(elements.emplace_back(std::in_place_type<T>));
  }
}

core::Colour ColourOf(std::int32_t c) {
  return c < 0 ? core::kNoColour : c;
}

// Bytes of an element's body in its page file.
std::size_t BodySize(const PageElement& element) {
  if (const auto* t = std::get_if<TextRun>(&element)) {
    return 16 + 2 + 4 + t->fontName.size() + 16 + 4 + t->text.size() + (t->stretch != 100 ? 4 : 0);
  }
  if (std::holds_alternative<LineElement>(element)) return 24;
  if (std::holds_alternative<BoxElement>(element)) return 29;
  return 16 + 4 + std::get<ImageElement>(element).data.size();
}

// An element: its kind, its body's length (`body`, BodySize), its body.
void EncodeElement(Writer& w, const PageElement& element, std::size_t body) {
  w.U8(static_cast<std::uint8_t>(element.index() + 1));
  w.U32(static_cast<std::uint32_t>(body));
  if (const auto* t = std::get_if<TextRun>(&element)) {
    w.RectOut(t->at);
    w.U8(static_cast<std::uint8_t>(t->align));
    w.U8(static_cast<std::uint8_t>((t->wrap ? 1 : 0) | (t->cut ? 2 : 0)));
    w.Str(t->fontName);
    w.I32(t->fontSize);
    w.I32(t->fontStyle);
    w.I32(t->colour);
    w.I32(t->background);
    w.Str(t->text);
    if (t->stretch != 100) w.I32(t->stretch);
  } else if (const auto* l = std::get_if<LineElement>(&element)) {
    w.I32(l->x1);
    w.I32(l->y1);
    w.I32(l->x2);
    w.I32(l->y2);
    w.I32(l->width);
    w.I32(l->colour);
  } else if (const auto* b = std::get_if<BoxElement>(&element)) {
    w.RectOut(b->at);
    w.I32(b->width);
    w.I32(b->colour);
    w.I32(b->fill);
    w.U8(b->round ? 1 : 0);
  } else if (const auto* img = std::get_if<ImageElement>(&element)) {
    w.RectOut(img->at);
    w.Str(img->data);
  }
}

PageHeader DecodeHeader(Reader& r, const std::string& what) {
  PageHeader h;
  const std::uint16_t version = r.U16();
  if (version != kVersion) {
    throw PageFileError(what + ": page file version " + std::to_string(version) + " is not supported");
  }
  h.unitsPerInch = r.U16();
  if (h.unitsPerInch == 0) throw PageFileError(what + ": the page file has 0 units per inch");
  h.width = r.I32();
  h.height = r.I32();
  h.landscape = r.U8() != 0;
  r.U8();
  h.pageNumber = r.I32();
  if (h.width <= 0 || h.height <= 0) throw PageFileError(what + ": the page file has no page size");
  return h;
}

bool HasMagic(std::string_view bytes) {
  return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

}  // namespace

std::string EncodePage(const PagePicture& page) {
  std::size_t size = kHeaderSize;
  for (const auto& e : page.elements) size += 5 + BodySize(e);
  std::string out(size, '\0');
  Writer w(out.data());
  w.Bytes(kMagic, sizeof kMagic);
  w.U16(kVersion);
  w.U16(static_cast<std::uint16_t>(page.header.unitsPerInch));
  w.I32(page.header.width);
  w.I32(page.header.height);
  w.U8(page.header.landscape ? 1 : 0);
  w.U8(0);
  w.I32(page.header.pageNumber);
  w.U32(static_cast<std::uint32_t>(page.elements.size()));
  for (const auto& e : page.elements) EncodeElement(w, e, BodySize(e));
  // The room was made from BodySize: a field written that it does not count would show here.
  if (w.at() != out.data() + out.size()) throw std::logic_error("a page's encoded size is not its room");
  return out;
}

void DecodePageInto(std::string_view bytes, PagePicture& page, const std::string& what) {
  if (!HasMagic(bytes)) throw PageFileError(what + ": not a page file");
  Reader r(bytes, sizeof kMagic, bytes.size(), what);
  page.header = DecodeHeader(r, what);
  const std::uint32_t count = r.U32();
  // Every element takes at least five bytes, so a count beyond that is a damaged file.
  if (count > r.remaining() / 5) throw PageFileError(what + ": the page file is damaged (element count)");
  std::vector<PageElement>& elements = page.elements;
  elements.reserve(count);
  std::size_t n = 0;  // elements decoded
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* head = r.Take(5);
    const auto kind = static_cast<std::uint8_t>(head[0]);
    const std::uint32_t length = Reader::U32At(head + 1);
    r.Need(length);
    const std::size_t begin = r.pos();
    Reader body(bytes, begin, begin + length, what);
    // Each element is read into its place in the list: the one there when it is of its kind (every
    // field is set), else one made there.
    switch (kind) {
      case kText: {
        TextRun& t = Slot<TextRun>(elements, n++);
        const char* p = body.Take(17);  // place, alignment
        t.at = Reader::RectAt(p);
        const auto align = static_cast<std::uint8_t>(p[16]);
        if (align > static_cast<std::uint8_t>(Align::kDecimal))
          throw PageFileError(what + ": bad text alignment");
        t.align = static_cast<Align>(align);
        p = body.Take(5);  // flags, the font name's length
        const auto flags = static_cast<std::uint8_t>(p[0]);
        t.wrap = (flags & 1) != 0;
        t.cut = (flags & 2) != 0;
        body.Bytes(Reader::U32At(p + 1), t.fontName);
        p = body.Take(20);  // size, style, colours, the text's length
        t.fontSize = Reader::I32At(p);
        t.fontStyle = Reader::I32At(p + 4);
        t.colour = ColourOf(Reader::I32At(p + 8));
        t.background = ColourOf(Reader::I32At(p + 12));
        body.Bytes(Reader::U32At(p + 16), t.text);
        t.stretch = 100;
        if (body.remaining() >= 4) {
          t.stretch = body.I32();
          if (t.stretch < 1 || t.stretch > 100) throw PageFileError(what + ": bad text stretch");
        }
        break;
      }
      case kLine: {
        LineElement& l = Slot<LineElement>(elements, n++);
        const char* p = body.Take(24);
        l.x1 = Reader::I32At(p);
        l.y1 = Reader::I32At(p + 4);
        l.x2 = Reader::I32At(p + 8);
        l.y2 = Reader::I32At(p + 12);
        l.width = Reader::I32At(p + 16);
        l.colour = ColourOf(Reader::I32At(p + 20));
        break;
      }
      case kBox: {
        BoxElement& b = Slot<BoxElement>(elements, n++);
        const char* p = body.Take(29);
        b.at = Reader::RectAt(p);
        b.width = Reader::I32At(p + 16);
        b.colour = ColourOf(Reader::I32At(p + 20));
        b.fill = ColourOf(Reader::I32At(p + 24));
        b.round = (static_cast<std::uint8_t>(p[28]) & 1) != 0;
        break;
      }
      case kImage: {
        ImageElement& img = Slot<ImageElement>(elements, n++);
        const char* p = body.Take(20);  // place, the data's length
        img.at = Reader::RectAt(p);
        body.Bytes(Reader::U32At(p + 16), img.data);
        break;
      }
      default:
        break;  // a kind of a later version: skipped
    }
    // Go on after the element's body, whatever part of it the kind read.
    r.Seek(begin + length);
  }
  // The elements of a page decoded before that this one does not have.
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(n), elements.end());
}

PagePicture DecodePage(const std::string& bytes, const std::string& what) {
  PagePicture page;
  DecodePageInto(bytes, page, what);
  return page;
}

std::optional<PageHeader> DecodePageHeader(const std::string& bytes, const std::string& what) {
  if (bytes.size() < kHeaderSize || !HasMagic(bytes)) return std::nullopt;
  try {
    Reader r(bytes, sizeof kMagic, kHeaderSize, what);
    return DecodeHeader(r, what);
  } catch (const PageFileError&) {
    return std::nullopt;
  }
}

namespace {

std::string Hex(core::Colour c) {
  if (c < 0) return "none";
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(c));
  return buf;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

const char* AlignName(Align a) {
  switch (a) {
    case Align::kLeft:
      return "left";
    case Align::kRight:
      return "right";
    case Align::kCenter:
      return "center";
    case Align::kDecimal:
      return "decimal";
  }
  return "?";
}

// FNV-1a, enough to tell two images apart in a dump.
std::uint32_t Hash(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (const char c : s) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

std::string Pos(int x, int y) {
  return std::to_string(x) + "," + std::to_string(y);
}
std::string Size(int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

std::string DumpPage(const PagePicture& page) {
  std::ostringstream out;
  out << "page " << page.header.pageNumber << " size " << Size(page.header.width, page.header.height) << ' '
      << (page.header.landscape ? "landscape" : "portrait") << '\n';
  for (const auto& e : page.elements) {
    if (const auto* t = std::get_if<TextRun>(&e)) {
      out << "text " << Pos(t->at.x, t->at.y) << ' ' << Size(t->at.width, t->at.height) << ' '
          << AlignName(t->align) << ' ' << Quote(t->fontName) << ' ' << t->fontSize << ' ' << t->fontStyle
          << ' ' << Hex(t->colour);
      if (t->background >= 0) out << " bg=" << Hex(t->background);
      if (t->wrap) out << " wrap";
      if (t->cut) out << " cut";
      if (t->stretch != 100) out << " stretch=" << t->stretch;
      out << ' ' << Quote(t->text) << '\n';
    } else if (const auto* l = std::get_if<LineElement>(&e)) {
      out << "line " << Pos(l->x1, l->y1) << ' ' << Pos(l->x2, l->y2) << " width=" << l->width << ' '
          << Hex(l->colour) << '\n';
    } else if (const auto* b = std::get_if<BoxElement>(&e)) {
      out << "box " << Pos(b->at.x, b->at.y) << ' ' << Size(b->at.width, b->at.height)
          << " width=" << b->width << ' ' << Hex(b->colour) << " fill=" << Hex(b->fill)
          << (b->round ? " round" : "") << '\n';
    } else if (const auto* img = std::get_if<ImageElement>(&e)) {
      char hash[16];
      std::snprintf(hash, sizeof hash, "%08x", Hash(img->data));
      out << "image " << Pos(img->at.x, img->at.y) << ' ' << Size(img->at.width, img->at.height)
          << " bytes=" << img->data.size() << " hash=" << hash << '\n';
    }
  }
  return out.str();
}

}  // namespace plr::report
