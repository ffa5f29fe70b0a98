// Small PDF objects the editor builds: numbers, colours, strings in the standard fonts' encoding,
// standard font names and destinations.
#include "plrin/pdf/pdf_document.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace plr::in::pdf::objects {

// Rounds to three decimals, then strips what is not needed: 12.5 goes from "12.500" to "12.5", and
// 100 from "100.000" to "100", because the point stops the loop before the whole digits. The
// classic locale keeps the decimal separator a point whatever the program's global locale is.
std::string Num(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(3) << v;
  std::string s = out.str();
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0004 is rounded to "-0.000" and stripped to "-0", which becomes
  // plain "0".
  return s == "-0" ? "0" : s;
}

// 0x00BBGGRR as three PDF colour components.
std::array<double, 3> Rgb(int colour) {
  const auto c = static_cast<unsigned>(colour);
  // Red is the lowest byte: 0x000000FF gives {1, 0, 0} and 0x00FF0000 gives {0, 0, 1}. The top
  // byte is ignored.
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

QOH ColourArray(int colour) {
  const auto rgb = Rgb(colour);
  return QOH::newArray(
      std::vector<QOH>{QOH::newReal(rgb[0], 3), QOH::newReal(rgb[1], 3), QOH::newReal(rgb[2], 3)});
}

// Text for a standard font's WinAnsi encoding: UTF-8 decoded; characters outside Latin-1 become
// '?'; the PDF string delimiters are escaped.
std::string PdfLiteral(const std::string& utf8) {
  std::string latin;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
      // One past the highest Unicode code point, so the test below 256 turns the whole sequence
      // into a single '?'. The three bytes of a euro sign thus give one '?', not three.
      cp = 0x110000;
    } else if (c >= 0xE0) {
      len = 3;
      cp = 0x110000;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      len = 2;
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9, which fits one Latin-1 byte; C4 80 gives 256 and
      // becomes '?'.
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    } else if (c >= 0x80) {
      // A stray continuation byte, or a lead byte that ends the string with nothing after it.
      cp = '?';
    }
    latin += cp < 256 ? static_cast<char>(cp) : '?';
    i += len;
  }
  std::string out = "(";
  for (char ch : latin) {
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + ")";
}

// The standard font of a watermark's font name: "1".."13" for the numbered fonts, any other
// number for Arial; names of the common families map to their standard font.
std::string StandardFont(const std::string& name) {
  static const char* const kNumbered[] = {
      "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",   "Helvetica",
      "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
      "Times-Bold",     "Times-Italic",      "Times-BoldItalic",      "Symbol",
      "ZapfDingbats"};
  const bool numeric =
      !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (numeric) {
    // Names of more than three digits skip std::stol, which could throw on overflow, and fall to
    // Helvetica through 0. "007" is read as 7 and gives kNumbered[6], Helvetica-BoldOblique.
    const long n = name.size() > 3 ? 0 : std::stol(name);
    return n >= 1 && n <= 13 ? kNumbered[n - 1] : "Helvetica";
  }
  std::string lower;
  // The cast matters because std::tolower is undefined for negative values, which bytes above 0x7F
  // can be as plain char.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool bold = lower.find("bold") != std::string::npos;
  const bool italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
  if (lower.find("courier") != std::string::npos) {
    return bold && italic ? "Courier-BoldOblique"
           : bold         ? "Courier-Bold"
           : italic       ? "Courier-Oblique"
                          : "Courier";
  }
  if (lower.find("times") != std::string::npos) {
    return bold && italic ? "Times-BoldItalic"
           : bold         ? "Times-Bold"
           : italic       ? "Times-Italic"
                          : "Times-Roman";
  }
  // Symbol needs the whole name to match, while the other families are found anywhere in it:
  // "Symbol Bold" ends up as Helvetica-Bold.
  if (lower == "symbol") return "Symbol";
  if (lower.find("zapf") != std::string::npos) return "ZapfDingbats";
  return bold && italic ? "Helvetica-BoldOblique"
         : bold         ? "Helvetica-Bold"
         : italic       ? "Helvetica-Oblique"
                        : "Helvetica";
}

namespace {

// Type 2 and unknown numbers share /Fit, which takes no operands. The cases here and in
// Destination must change together, since the name decides which numbers may follow it.
const char* FitName(int fitType) {
  switch (fitType) {
    case 1:
      return "/XYZ";
    case 3:
      return "/FitH";
    case 4:
      return "/FitV";
    case 5:
      return "/FitR";
    case 6:
      return "/FitB";
    case 7:
      return "/FitBH";
    case 8:
      return "/FitBV";
    default:
      return "/Fit";
  }
}

}  // namespace

QOH Destination(QOH page, int fitType, double left, double top, double right, double bottom, double zoom) {
  std::vector<QOH> a{page, QOH::newName(FitName(fitType))};
  switch (fitType) {
    case 1:
      a.push_back(QOH::newReal(left, 2));
      a.push_back(QOH::newReal(top, 2));
      a.push_back(QOH::newReal(zoom, 3));
      break;
    case 3:
    case 7:
      a.push_back(QOH::newReal(top, 2));
      break;
    case 4:
    case 8:
      a.push_back(QOH::newReal(left, 2));
      break;
    case 5:
      // The PDF order for /FitR is left, bottom, right, top, which differs from the order of this
      // function's parameters.
      a.push_back(QOH::newReal(left, 2));
      a.push_back(QOH::newReal(bottom, 2));
      a.push_back(QOH::newReal(right, 2));
      a.push_back(QOH::newReal(top, 2));
      break;
    default:
      break;
  }
  return QOH::newArray(a);
}

}  // namespace plr::in::pdf::objects
