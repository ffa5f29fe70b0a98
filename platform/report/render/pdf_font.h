// The fonts of a PDF file: the tables of each font program, read once in the process; the faces
// a document's texts use and each face at each of its sizes, with the glyphs drawn and the
// characters they show; and the font program of a face's subset, the glyphs used keeping their
// numbers.
//
// A face and its sizes are resolved as the renderer resolves them (Qt's font matching on the
// renderer's 1200 dots-per-inch device), so a text's glyphs and their advances are the ones of the
// renderer's layout. What is made here is changed only by the writing thread, holding the file's
// lock alone; pages made ahead on other threads read it holding the lock shared.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/render/font_file.h"

namespace plr::report::pdf {

// The device the renderer draws PDF pages on: 1200 dots to the inch. Fonts are resolved for it so
// that their pixel sizes (and so their metrics) are the ones the renderer's layout used.
const QImage& FontDevice();

// A font engine of no font file: Qt lays out a script that no font shapes with one, and it has no
// tables and no family (asking its name crashes Qt).
bool Fontless(const QRawFont& raw);

// The tables of a font program that the writer reads, found once in the process: read where they
// lie in the font's file (FontFile), or copied from Qt when the file is not found; each copy is of
// a whole table, and the glyph outlines alone are hundreds of KiB a face. Never changed once made,
// so any thread reads them.
class FontTables {
 public:
  explicit FontTables(const QRawFont& raw);
  // The table `tag` (one of kTags), empty when the font has none.
  std::string_view Get(const char* tag) const {
    for (std::size_t i = 0; i < kTags.size(); ++i) {
      if (std::memcmp(kTags[i], tag, 4) == 0) return tables_[i];
    }
    return {};
  }
  static constexpr std::array<const char*, 10> kTags{"head", "loca", "glyf", "maxp", "post",
                                                     "hhea", "hmtx", "cvt ", "fpgm", "prep"};

 private:
  std::unique_ptr<const FontFile> file_;
  std::array<QByteArray, kTags.size()> copies_;  // without the file
  std::array<std::string_view, kTags.size()> tables_;
};

// The tables of the font program named `name` (its family and style), read once in the process.
std::shared_ptr<const FontTables> TablesOf(const QRawFont& raw, const std::string& name);

// A table over a face's glyphs (or characters), its entries made 256 at a time as they are first
// written: a document draws a few hundred of a face's thousands of glyphs, and a table filled whole
// for every face and size cost more than a short document's pages.
template <typename T>
class LazyTable {
 public:
  void Assign(std::size_t size, T empty) {
    size_ = size;
    empty_ = empty;
    blocks_.clear();
    blocks_.resize((size + kBlock - 1) / kBlock);
  }
  std::size_t size() const { return size_; }
  // Entry i (< size()), `empty` when never written.
  T Get(std::size_t i) const {
    const std::unique_ptr<T[]>& b = blocks_[i / kBlock];
    return b ? b[i % kBlock] : empty_;
  }
  T& At(std::size_t i) {
    std::unique_ptr<T[]>& b = blocks_[i / kBlock];
    if (!b) {
      b = std::make_unique_for_overwrite<T[]>(kBlock);
      std::fill_n(b.get(), kBlock, empty_);
    }
    return b[i % kBlock];
  }

 private:
  static constexpr std::size_t kBlock = 256;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
  T empty_{};
};

// A font program embedded once per document, for all sizes.
struct Face {
  QRawFont raw;  // at its units per em
  std::shared_ptr<const FontTables> tables;
  std::string baseName;
  double unitsPerEm = 2048;
  // The Type0 font at the font program's own widths, for texts laid out by Qt (whose glyphs are
  // placed one by one); made when such a text first uses the face.
  int objectId = 0;
  std::string resourceName;
  int index = 0;                         // the face's place among the document's faces (its subset's tag)
  LazyTable<std::uint16_t> glyphOfChar;  // BMP character -> glyph, 0xFFFF not looked up yet
  LazyTable<double> designAdvance;       // glyph -> advance in font units, < 0 not looked up yet
  std::vector<bool> used;
  std::unordered_map<std::uint32_t, std::u32string> unicodeOf;  // glyph -> the characters it shows
  double italicAngle = 0;
  bool fixedPitch = false;
  bool embeddable = true;

  std::uint32_t Glyph(char32_t c) {
    if (c < 0x10000) {
      if (const std::uint16_t known = glyphOfChar.Get(c); known != 0xFFFF) return known;
    }
    QString s;
    if (c < 0x10000) {
      s = QString(QChar(static_cast<char16_t>(c)));
    } else {
      s = QString::fromUcs4(&c, 1);
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(s);
    const std::uint32_t g = glyphs.isEmpty() ? 0 : glyphs.front();
    if (c < 0x10000) glyphOfChar.At(c) = static_cast<std::uint16_t>(std::min<std::uint32_t>(g, 0xFFFE));
    return g;
  }
  double Advance(std::uint32_t g) {
    if (g >= designAdvance.size()) return 0;
    double& known = designAdvance.At(g);
    if (known < 0) {
      const QList<QPointF> a = raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics);
      known = a.isEmpty() ? 0 : a.front().x();
    }
    return known;
  }
  // The glyph's width in the font dictionary: thousandths of the font size, whole numbers.
  long Width(std::uint32_t g) {
    if (g >= widthOf.size()) return 0;
    long& known = widthOf.At(g);
    if (known == kNoWidth) known = std::lround(Advance(g) * 1000.0 / unitsPerEm);
    return known;
  }
  static constexpr long kNoWidth = std::numeric_limits<long>::min();
  LazyTable<long> widthOf;  // glyph -> Width, kNoWidth not worked out yet
};

// A face at one size of the reports (points): what the layout of a text needs.
struct Sized {
  Face* face = nullptr;
  double em = 0;  // font size in page units (thousandths of an inch) as the renderer's layout has it
  double ascent = 0, height = 0;
  double underlinePos = 0, strikeOutPos = 0, lineWidth = 0;
  LazyTable<double> advance;  // glyph -> advance in page units, < 0 not looked up yet
  QRawFont raw;               // at this size
  QFont font;                 // on the renderer's device: the layout of texts the face cannot draw alone
  // The Type0 font of this size: its widths are the glyphs' advances at this size, so a text's
  // glyphs need no adjustment between them. Made when a text first uses the size.
  int objectId = 0;
  std::string resourceName;
  std::vector<bool> used;  // glyphs drawn at this size (the font's widths)
  // The characters below 128 as texts mostly are: each one's glyph and advance, looked up once.
  struct Ascii {
    std::uint8_t state = 0;  // 0 not looked up, 1 the face has it, 2 it has not
    std::uint16_t glyph = 0;
    char hex[4] = {};  // the glyph number in hexadecimal, as a text shows it
    double advance = 0;
  };
  std::array<Ascii, 128> ascii{};
  // "BT /F1 8.333 Tf\n": a text's start in this size's font, at the page units it was made for.
  std::string fontOperator;
  double fontOperatorScale = 0;

  double Advance(std::uint32_t g) {
    if (g >= advance.size()) return 0;
    double& known = advance.At(g);
    if (known < 0) {
      const QList<QPointF> a = raw.advancesForGlyphIndexes(QList<quint32>{g});
      known = a.isEmpty() ? 0 : a.front().x();
    }
    return known;
  }
};

// The font program of a subset: the glyphs used (and the parts of composite glyphs) keep their
// numbers; every other glyph is empty.
std::string SubsetFontProgram(const FontTables& font, const std::vector<bool>& usedIn);

// A glyph drawn at a size: in the size's font and in the face's subset, with the character it shows.
inline void MarkUsed(Sized& s, std::uint32_t g, char32_t ch) {
  if (g >= s.used.size() || s.used[g]) return;
  s.used[g] = true;
  Face& face = *s.face;
  if (!face.used[g]) {
    face.used[g] = true;
    face.unicodeOf.emplace(g, std::u32string(1, ch));
  }
}
// A character below 128 at a size (tabs and line ends show as blanks).
void LookUp(Sized& s, Sized::Ascii& a, unsigned char b);

// The faces and sizes of one document's texts, each made on its first use.
struct Fonts {
  std::vector<std::unique_ptr<Face>> faces;
  std::map<std::tuple<std::string, int, int>, Face*> faceByRequest;  // family, weight, italic
  std::map<std::tuple<Face*, int>, std::unique_ptr<Sized>> sizes;
  std::vector<Sized*> sizesInOrder;  // in the order they were made

  // The face of a font program (any size of it), made once per document.
  Face* FaceOf(QRawFont raw);
  // The size a text's font resolved to before, or null (changes nothing).
  Sized* FoundSized(const TextRun& t) const;
  // The size of a text's font, made on its first use.
  Sized& SizedOf(const TextRun& t);

 private:
  Face* FaceFor(const TextRun& t, const QFont& onDevice);
};

}  // namespace plr::report::pdf
