/*
 * Resolves the fonts of a document's texts through Qt and builds the TrueType programs that hold
 * only the glyphs in use. SizedOf is the way in for a text: it resolves the font on the 1200
 * dots-per-inch device, gets the face through FaceFor and FaceOf, and stores the result where
 * FoundSized can find it without asking Qt. LookUp then fills a size's character entries and marks
 * their glyphs on both the size and its face. SubsetFontProgram takes such marks and returns the
 * program's bytes. Font tables are shared by the whole process behind a mutex, while the maps in
 * Fonts have no lock of their own.
 */
#include "platform/report/render/pdf_font.h"

#include <QFontMetricsF>
#include <QList>
#include <mutex>

#include "platform/core/bytes.h"
#include "platform/report/render/render.h"

namespace plr::report::pdf {

namespace {

using core::Be16;
using core::Be32;

void PutBe16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}
void AppendBe16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void AppendBe32(std::string& s, std::uint32_t v) {
  AppendBe16(s, v >> 16);
  AppendBe16(s, v & 0xFFFF);
}
// The sum of a table's big-endian words, its last one padded with zeros.
std::uint32_t TableChecksum(std::string_view data) {
  std::uint32_t sum = 0;
  const std::size_t whole = data.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    std::uint32_t word;
    // Copied out because a table view may start at any address; the swap turns the big-endian word
    // into a little-endian host's order. The sum wraps modulo 2^32, as the font format defines it.
    std::memcpy(&word, data.data() + i, 4);
    sum += __builtin_bswap32(word);
  }
  // The last bytes as the high bytes of a word padded with zeros.
  for (std::size_t i = whole; i < data.size(); ++i)
    sum += static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (24 - 8 * (i - whole));
  return sum;
}

}  // namespace

const QImage& FontDevice() {
  static const QImage* device = [] {
    auto* image = new QImage(1, 1, QImage::Format_RGB32);
    // 1200 / 0.0254 is 47244.09, kept as 47244, since QImage takes whole dots per metre.
    const int dpm = static_cast<int>(1200 / 0.0254 + 0.5);
    image->setDotsPerMeterX(dpm);
    image->setDotsPerMeterY(dpm);
    return image;
  }();
  return *device;
}

// To be asked before FontTables or FaceOf is given a font, as both read its family name.
bool Fontless(const QRawFont& raw) {
  return !raw.isValid() || raw.fontTable("head").isEmpty();
}

FontTables::FontTables(const QRawFont& raw) {
  const QByteArray head = raw.fontTable("head");
  file_ = FontFile::Find(raw.familyName().toStdString(), raw.styleName().toStdString(),
                         std::string_view(head.constData(), static_cast<std::size_t>(head.size())));
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (file_) {
      tables_[i] = file_->Table(kTags[i]);
    } else {
      // The copy has to be held in the member: a view of the temporary returned here would dangle.
      copies_[i] = raw.fontTable(kTags[i]);
      tables_[i] = std::string_view(copies_[i].constData(), static_cast<std::size_t>(copies_[i].size()));
    }
  }
}

std::shared_ptr<const FontTables> TablesOf(const QRawFont& raw, const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const FontTables>> kept;
  // Held while the tables are made too, so two threads asking for one name never both build them.
  // Entries are not removed, and a later font of the same name gets the first one's tables.
  const std::lock_guard lock(mutex);
  std::shared_ptr<const FontTables>& tables = kept[name];
  if (!tables) tables = std::make_shared<const FontTables>(raw);
  return tables;
}

std::string SubsetFontProgram(const FontTables& font, const std::vector<bool>& usedIn) {
  const std::string_view head = font.Get("head");
  const std::string_view loca = font.Get("loca");
  const std::string_view glyf = font.Get("glyf");
  const std::string_view maxp = font.Get("maxp");
  // These lengths cover the fixed positions used below: bytes 8 to 11 and 50 to 51 of head, and
  // the glyph count at byte 4 of maxp. An empty result means no subset can be made.
  if (head.size() < 54 || maxp.size() < 6 || loca.empty() || glyf.empty()) return {};
  const unsigned numGlyphs = Be16(maxp.data() + 4);
  const bool longLoca = Be16(head.data() + 50) != 0;
  // Short entries hold half the offset, so a stored 150 means byte 300. An entry past the end of
  // loca reads as 0, which makes the glyph before it look empty instead of reading outside the
  // table.
  auto offset = [&](unsigned g) -> std::uint32_t {
    if (longLoca) {
      if ((g + 1) * 4 > static_cast<unsigned>(loca.size())) return 0;
      return Be32(loca.data() + std::size_t{g} * 4);
    }
    if ((g + 1) * 2 > static_cast<unsigned>(loca.size())) return 0;
    return 2u * Be16(loca.data() + std::size_t{g} * 2);
  };
  std::vector<bool> used(numGlyphs, false);
  std::vector<unsigned> todo;
  for (unsigned g = 0; g < numGlyphs && g < usedIn.size(); ++g) {
    if (usedIn[g]) todo.push_back(g);
  }
  todo.push_back(0);
  // Works through a stack, since a part may itself be composite. Testing `used` first also ends
  // the walk when glyphs refer to each other in a circle.
  while (!todo.empty()) {
    const unsigned g = todo.back();
    todo.pop_back();
    if (g >= numGlyphs || used[g]) continue;
    used[g] = true;
    const std::uint32_t start = offset(g), end = offset(g + 1);
    // A glyph's header takes 10 bytes, so a shorter one has no parts to follow. It stays marked as
    // used all the same.
    if (end <= start + 10 || end > static_cast<std::uint32_t>(glyf.size())) continue;
    const char* p = glyf.data() + start;
    if (static_cast<std::int16_t>(Be16(p)) >= 0) continue;
    // A composite glyph: add its parts.
    std::uint32_t at = 10;
    for (;;) {
      if (start + at + 4 > end) break;
      const unsigned flags = Be16(p + at);
      todo.push_back(Be16(p + at + 2));
      // Flags and glyph number take 4 bytes, then come two arguments of a word or a byte each.
      // With flags 0x21 (word arguments, more parts follow) `at` goes from 10 to 18; the branches
      // below skip a scale of one, two or four 2-byte values.
      at += 4 + ((flags & 0x1) ? 4 : 2);
      if (flags & 0x8) {
        at += 2;
      } else if (flags & 0x40) {
        at += 4;
      } else if (flags & 0x80) {
        at += 8;
      }
      if (!(flags & 0x20)) break;
    }
  }
  // The subset's glyph outlines, each padded to four bytes, made at once in their whole size.
  std::size_t glyfSize = 0;
  for (unsigned g = 0; g < numGlyphs; ++g) {
    const std::uint32_t start = offset(g), end = offset(g + 1);
    // Has to accept the same glyphs as the copying loop below, whose memcpy relies on this size.
    if (used[g] && end > start && end <= static_cast<std::uint32_t>(glyf.size()))
      glyfSize += (std::size_t{end} - start + 3) / 4 * 4;
  }
  std::string newGlyf(glyfSize, '\0');
  std::string newLoca((static_cast<std::size_t>(numGlyphs) + 1) * 4, '\0');
  auto putLoca = [&newLoca](unsigned g, std::size_t at) {
    const std::uint32_t be = __builtin_bswap32(static_cast<std::uint32_t>(at));
    std::memcpy(newLoca.data() + static_cast<std::size_t>(g) * 4, &be, 4);
  };
  std::size_t glyfAt = 0;
  for (unsigned g = 0; g < numGlyphs; ++g) {
    // Written for unused glyphs too: equal neighbouring offsets mean an empty glyph. With only
    // glyphs 0 (52 bytes) and 3 (37 bytes, padded to 40) in use, the entries are 0, 52, 52, 52,
    // 92.
    putLoca(g, glyfAt);
    if (!used[g]) continue;
    const std::uint32_t start = offset(g), end = offset(g + 1);
    if (end > start && end <= static_cast<std::uint32_t>(glyf.size())) {
      std::memcpy(newGlyf.data() + glyfAt, glyf.data() + start, end - start);
      glyfAt += (std::size_t{end} - start + 3) / 4 * 4;
    }
  }
  putLoca(numGlyphs, glyfAt);
  std::string newHead(head);
  PutBe16(newHead, 50, 1);  // long offsets
  // The checksum adjustment must be zero while the sums are taken; its value is filled in at the
  // end.
  std::fill(newHead.begin() + 8, newHead.begin() + 12, '\0');

  // The tables sorted by tag; those the subset keeps whole are read where they are.
  std::map<std::string, std::string_view> tables;
  tables["head"] = newHead;
  tables["loca"] = newLoca;
  tables["glyf"] = newGlyf;
  // Because glyphs keep their numbers, the metrics and the glyph count stay valid unchanged.
  for (const char* tag : {"hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep"}) {
    const std::string_view t = font.Get(tag);
    if (!t.empty()) tables[tag] = t;
  }
  const unsigned n = static_cast<unsigned>(tables.size());
  // For the directory's search fields: 9 tables give power 8 and log2 3, so 128, 3 and 16 are
  // written.
  unsigned power = 1, log2 = 0;
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  std::size_t total = 12 + 16 * std::size_t{n};
  for (const auto& entry : tables) total += (entry.second.size() + 3) / 4 * 4;
  std::string out;
  out.reserve(total);
  AppendBe32(out, 0x00010000);
  AppendBe16(out, n);
  AppendBe16(out, power * 16);
  AppendBe16(out, log2);
  AppendBe16(out, n * 16 - power * 16);
  std::uint32_t at = 12 + 16 * n;
  std::size_t headAt = 0;
  for (const auto& [tag, data] : tables) {
    out += tag;
    AppendBe32(out, TableChecksum(data));
    AppendBe32(out, at);
    // The directory lists the unpadded length, while `at` moves on by the padded one.
    AppendBe32(out, static_cast<std::uint32_t>(data.size()));
    if (tag == "head") headAt = at;
    at += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : tables) {
    out += data;
    // The directory ends on a multiple of four, so rounding the whole size pads just this table.
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  // Chosen so that the finished file's words sum to 0xB1B0AFBA.
  const std::uint32_t adjustment = 0xB1B0AFBAu - TableChecksum(out);
  for (int i = 0; i < 4; ++i)
    out[headAt + 8 + static_cast<std::size_t>(i)] = static_cast<char>(adjustment >> (24 - 8 * i));
  return out;
}

void LookUp(Sized& s, Sized::Ascii& a, unsigned char b) {
  const char32_t ch = b == '\t' || b == '\n' || b == '\r' ? U' ' : static_cast<char32_t>(b);
  const std::uint32_t g = s.face->Glyph(ch);
  // Glyph 0 is the missing glyph, and a number above 0xFFFF does not fit the four hex digits.
  // Neither is marked as used.
  if (g == 0 || g > 0xFFFF) {
    a.state = 2;
    return;
  }
  a.state = 1;
  a.glyph = static_cast<std::uint16_t>(g);
  static const char* const kHex = "0123456789ABCDEF";
  for (int k = 0; k < 4; ++k) a.hex[k] = kHex[(g >> (12 - 4 * k)) & 0xF];
  a.advance = s.Advance(g);
  MarkUsed(s, g, ch);
}

// The face of a text's font, found by the font Qt resolved for one of its sizes (`onDevice`): no
// font is looked up for the face alone.
Face* Fonts::FaceFor(const TextRun& t, const QFont& onDevice) {
  const int weight = std::clamp(t.fontStyle & 0x0FFF, 1, 1000);
  const int italic = (t.fontStyle & kFontItalic) != 0 ? 1 : 0;
  const auto key = std::make_tuple(t.fontName, weight, italic);
  if (auto it = faceByRequest.find(key); it != faceByRequest.end()) return it->second;
  // The right side is evaluated first, so a throw in FaceOf leaves no null entry behind.
  return faceByRequest[key] = FaceOf(QRawFont::fromFont(onDevice));
}

Face* Fonts::FaceOf(QRawFont raw) {
  const std::string name = raw.familyName().toStdString() + "|" + raw.styleName().toStdString();
  for (auto& f : faces) {
    if (f->baseName == name) return f.get();
  }
  auto face = std::make_unique<Face>();
  face->unitsPerEm = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 2048;
  // At this size one pixel is one font unit, so advances come out in font units.
  raw.setPixelSize(face->unitsPerEm);
  face->raw = raw;
  face->baseName = name;
  face->tables = TablesOf(raw, name);
  const FontTables& tables = *face->tables;
  const std::string_view maxp = tables.Get("maxp");
  const unsigned numGlyphs = maxp.size() >= 6 ? Be16(maxp.data() + 4) : 65535;
  // 0xFFFF stands for "not looked up", which is why Face::Glyph stores at most 0xFFFE.
  face->glyphOfChar.Assign(0x10000, 0xFFFF);
  face->designAdvance.Assign(numGlyphs, -1);
  face->widthOf.Assign(numGlyphs, Face::kNoWidth);
  face->used.assign(numGlyphs, false);
  face->index = static_cast<int>(faces.size());
  const std::string_view post = tables.Get("post");
  if (post.size() >= 16) {
    // A 16.16 number with a signed whole part and an unsigned fraction: -12.5 is stored as -13 and
    // 0x8000, giving -13 + 0.5.
    face->italicAngle = static_cast<std::int16_t>(Be16(post.data() + 4)) + Be16(post.data() + 6) / 65536.0;
    face->fixedPitch = Be32(post.data() + 12) != 0;
  }
  // Only outlines in the TrueType form are embedded as subsets; glyphs of other fonts (bitmap
  // colour emoji, compact font format outlines) are drawn as pictures.
  face->embeddable =
      !tables.Get("glyf").empty() && !tables.Get("loca").empty() && !tables.Get("head").empty();
  // Faces are held by pointer, so the Face* kept in the maps and sizes survive the vector's
  // growth.
  faces.push_back(std::move(face));
  return faces.back().get();
}

// Weight, italic and size must be derived exactly as in FaceFor and SizedOf, or sizes already made
// would not be found.
Sized* Fonts::FoundSized(const TextRun& t) const {
  const int weight = std::clamp(t.fontStyle & 0x0FFF, 1, 1000);
  const int italic = (t.fontStyle & kFontItalic) != 0 ? 1 : 0;
  const auto face = faceByRequest.find(std::make_tuple(t.fontName, weight, italic));
  if (face == faceByRequest.end()) return nullptr;
  const auto sized = sizes.find(std::make_tuple(face->second, std::max(1, t.fontSize)));
  return sized == sizes.end() ? nullptr : sized->second.get();
}

Sized& Fonts::SizedOf(const TextRun& t) {
  const int size = std::max(1, t.fontSize);
  // The renderer's font: size x 1000 / 1200 points on its 1200 dots-per-inch device (render.cpp).
  QFont font(QString::fromStdString(FontFamilyFor(t.fontName)));
  // Makes one device pixel a thousandth of an inch: size 12 becomes 10 points, which is 166.67
  // pixels at 1200 dots per inch, and 12 points are 166.67 thousandths of an inch.
  font.setPointSizeF(size * 1000.0 / 1200.0);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(t.fontStyle & 0x0FFF, 1, 1000)));
  font.setItalic((t.fontStyle & kFontItalic) != 0);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFont onDevice(font, &FontDevice());
  Face* face = FaceFor(t, onDevice);
  // Keyed by the face and not the requested name, so different names that resolve to one face
  // share a size.
  auto& slot = sizes[std::make_tuple(face, size)];
  if (slot) return *slot;
  slot = std::make_unique<Sized>();
  Sized& s = *slot;
  s.face = face;
  const QFontMetricsF metrics(onDevice, &FontDevice());
  s.font = onDevice;
  s.raw = QRawFont::fromFont(onDevice);
  s.em = s.raw.pixelSize();
  s.ascent = metrics.ascent();
  s.height = metrics.height();
  s.underlinePos = metrics.underlinePos();
  s.strikeOutPos = metrics.strikeOutPos();
  s.lineWidth = metrics.lineWidth();
  // Both tables take the length of the face's `used`, so MarkUsed's one bounds check covers the
  // size and the face.
  s.advance.Assign(face->used.size(), -1);
  s.used.assign(face->used.size(), false);
  sizesInOrder.push_back(&s);
  return s;
}

}  // namespace plr::report::pdf
