#include "plrin/pdf/pdf_editor.h"

// The qpdf headers are used without the old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>

#include "plrin/pdf/pdf_signing.h"

namespace plr::in::pdf {

namespace fs = std::filesystem;
using QOH = QPDFObjectHandle;

void Wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

namespace {

using signing::kByteRangePlaceholder;
using signing::kSignatureBytes;
// The largest written file that is read back to be signed.
constexpr std::uintmax_t kMaxSignedFile = 512u * 1024u * 1024u;
// An input document is refused above this size, or with more pages than kMaxInputPages (counted in
// its page tree before the pages are listed: a small file may claim a great many).
constexpr std::uintmax_t kMaxInputFile = 512u * 1024u * 1024u;
constexpr std::size_t kMaxInputPages = 20000;

// The page objects of a page tree, counted no further than `limit` + 1 (and no deeper than 64 levels,
// each tree node visited once): whether the tree stays within `limit` pages.
bool PageTreeWithin(QOH root, std::size_t limit) {
  std::vector<std::pair<QOH, int>> stack{{root, 0}};
  std::vector<QPDFObjGen> seen;
  std::size_t pages = 0;
  std::size_t visited = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (++visited > 4 * limit + 64 || depth > 64) return false;
    QOH kids = node.isDictionary() ? node.getKey("/Kids") : QOH::newNull();
    if (!kids.isArray()) {
      if (++pages > limit) return false;
      continue;
    }
    if (node.isIndirect()) {
      if (std::find(seen.begin(), seen.end(), node.getObjGen()) != seen.end()) return false;
      seen.push_back(node.getObjGen());
    }
    const int n = kids.getArrayNItems();
    if (n < 0 || static_cast<std::size_t>(n) > 4 * limit + 64) return false;
    for (int i = 0; i < n; ++i) stack.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return true;
}

std::string Num(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(3) << v;
  std::string s = out.str();
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// 0x00BBGGRR as three PDF colour components.
std::array<double, 3> Rgb(int colour) {
  const auto c = static_cast<unsigned>(colour);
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
      cp = 0x110000;
    } else if (c >= 0xE0) {
      len = 3;
      cp = 0x110000;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      len = 2;
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    } else if (c >= 0x80) {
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
    const long n = name.size() > 3 ? 0 : std::stol(name);
    return n >= 1 && n <= 13 ? kNumbered[n - 1] : "Helvetica";
  }
  std::string lower;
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
  if (lower == "symbol") return "Symbol";
  if (lower.find("zapf") != std::string::npos) return "ZapfDingbats";
  return bold && italic ? "Helvetica-BoldOblique"
         : bold         ? "Helvetica-Bold"
         : italic       ? "Helvetica-Oblique"
                        : "Helvetica";
}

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

std::string MakeTemp(const fs::path& beside, std::string& error) {
  fs::path folder = beside.parent_path();
  if (folder.empty()) {
    error = "the file name " + beside.string() + " has no folder";
    return {};
  }
  std::string pattern = (folder / ("." + beside.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
    return {};
  }
  ::fchmod(fd, 0644);
  ::close(fd);
  return pattern;
}

struct Secret {
  std::string value;
  ~Secret() { Wipe(value); }
};

}  // namespace

// --- the document ---

struct PdfEditor::Impl {
  std::shared_ptr<QPDF> qpdf;
  // Documents whose pages were copied in: their data is read when this document is written.
  std::vector<std::shared_ptr<QPDF>> sources;
  std::string minVersion;
  bool removeNamedDests = false;
  bool objectStreams = false;
  int encryptKind = kNoEncryption;
  int permissions = 0;
  Secret ownerPassword;
  Secret userPassword;
  // A pending signature: key material until the document is written.
  std::optional<signing::SigningKey> signingKey;
  QOH sigDict;
  int resourceCounter = 0;

  void DropSignature() {
    signingKey.reset();
    sigDict = QOH();
  }
};

PdfEditor::PdfEditor() = default;

PdfEditor::~PdfEditor() {
  ReleaseDocument();
}

bool PdfEditor::HasDocument() const {
  return impl_ != nullptr;
}

int PdfEditor::NeedDocument() {
  if (!impl_) return Fail("no document is open");
  return kOk;
}

int PdfEditor::Init(const std::string& name) {
  if (impl_) return Fail("a document is already open");
  impl_ = std::make_unique<Impl>();
  impl_->qpdf = std::make_shared<QPDF>();
  impl_->qpdf->setSuppressWarnings(true);
  impl_->qpdf->emptyPDF();
  fileName_ = name;
  annotationStyle_ = AnnotationStyle();
  return Ok();
}

void PdfEditor::ReleaseDocument() {
  impl_.reset();
  KillBase();
}

int PdfEditor::ReadDocument(bool useOwnName, const std::string& name, std::string_view password,
                            bool passwordOmitted) {
  if (!impl_) return Fail("no document is open");
  const std::string file = useOwnName ? fileName_ : name;
  if (file.empty()) return Fail("no file name to read");
  Secret pw;
  if (!passwordOmitted) pw.value.assign(password);
  std::error_code ec;
  if (const std::uintmax_t size = fs::file_size(file, ec); !ec && size > kMaxInputFile) {
    return Fail("cannot read " + file + ": it is larger than " +
                std::to_string(kMaxInputFile / (1024 * 1024)) + " MB");
  }
  auto q = std::make_shared<QPDF>();
  q->setSuppressWarnings(true);
  try {
    q->processFile(file.c_str(), passwordOmitted ? nullptr : pw.value.c_str());
    if (!PageTreeWithin(q->getRoot().getKey("/Pages"), kMaxInputPages)) {
      return Fail("cannot read " + file + ": it has more than " + std::to_string(kMaxInputPages) + " pages");
    }
    q->getAllPages();  // the page tree is sound
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      return Fail("cannot read " + file + ": the password is not right");
    return Fail("cannot read " + file + ": " + e.what());
  } catch (const std::exception& e) {
    return Fail("cannot read " + file + ": " + e.what());
  }
  impl_->qpdf = q;
  impl_->sources.clear();
  if (!useOwnName) fileName_ = name;
  return Ok();
}

int PdfEditor::ReadOwnDocument(const std::string& name) {
  if (!impl_) return Fail("no document is open");
  if (name.empty()) return Fail("no file name to read");
  auto q = std::make_shared<QPDF>();
  q->setSuppressWarnings(true);
  try {
    q->processFile(name.c_str());
    q->getAllPages();
  } catch (const std::exception& e) {
    return Fail("cannot read " + name + ": " + e.what());
  }
  impl_->qpdf = q;
  impl_->sources.clear();
  fileName_ = name;
  return Ok();
}

int PdfEditor::PageCount() {
  if (NeedDocument() != kOk) return kFailed;
  try {
    return static_cast<int>(impl_->qpdf->getAllPages().size());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

int PdfEditor::SetDocumentInfo(int entry, const std::string& text) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kKeys[] = {"/Title", "/Subject", "/Author", "/Keywords", "/Creator"};
  if (entry < 0 || entry > 4) return Fail("no document information entry " + std::to_string(entry));
  QPDF& q = *impl_->qpdf;
  QOH trailer = q.getTrailer();
  QOH info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = q.makeIndirectObject(QOH::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  if (text.empty()) {
    info.removeKey(kKeys[entry]);
  } else {
    info.replaceKey(kKeys[entry], QOH::newUnicodeString(text));
  }
  return Ok();
}

std::string PdfEditor::DocumentInfo(int entry) {
  if (NeedDocument() != kOk || entry < 0 || entry > 4) return {};
  static const char* const kKeys[] = {"/Title", "/Subject", "/Author", "/Keywords", "/Creator"};
  QOH info = impl_->qpdf->getTrailer().getKey("/Info");
  if (!info.isDictionary() || !info.getKey(kKeys[entry]).isString()) return {};
  return info.getKey(kKeys[entry]).getUTF8Value();
}

int PdfEditor::SetSpecVersion(int version, int) {
  if (NeedDocument() != kOk) return kFailed;
  const int major = version / 16;
  const int minor = version % 16;
  if (major < 1 || major > 2 || minor > 9) return Fail("no PDF version " + std::to_string(version));
  impl_->minVersion = std::to_string(major) + "." + std::to_string(minor);
  return Ok();
}

// Sets the catalog's name entry `key` to names[choice] (0 removes it); choice outside the names fails.
int PdfEditor::SetCatalogName(const char* key, const char* what, int choice, const char* const* names,
                              int count) {
  if (NeedDocument() != kOk) return kFailed;
  if (choice < 0 || choice >= count) return Fail(std::string("no ") + what + " " + std::to_string(choice));
  QOH root = impl_->qpdf->getRoot();
  if (choice == 0) {
    root.removeKey(key);
  } else {
    root.replaceKey(key, QOH::newName(names[choice]));
  }
  return Ok();
}

int PdfEditor::SetPageLayout(int layout) {
  static const char* const kLayouts[] = {
      "", "/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight", "/TwoPageLeft", "/TwoPageRight"};
  return SetCatalogName("/PageLayout", "page layout", layout, kLayouts, 7);
}

int PdfEditor::SetPageMode(int mode) {
  static const char* const kModes[] = {
      "", "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
  return SetCatalogName("/PageMode", "page mode", mode, kModes, 7);
}

int PdfEditor::SetViewerPreferences(int flags) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kPrefs[] = {"/HideToolbar", "/HideMenubar",  "/HideWindowUI",
                                       "/FitWindow",   "/CenterWindow", "/DisplayDocTitle"};
  QOH root = impl_->qpdf->getRoot();
  if (flags == 0) {
    root.removeKey("/ViewerPreferences");
    return Ok();
  }
  QOH prefs = QOH::newDictionary();
  for (int i = 0; i < 6; ++i) {
    if (flags & (1 << i)) prefs.replaceKey(kPrefs[i], QOH::newBool(true));
  }
  root.replaceKey("/ViewerPreferences", prefs);
  return Ok();
}

int PdfEditor::SetAnnotationInfo(const AnnotationStyle& style) {
  if (NeedDocument() != kOk) return kFailed;
  annotationStyle_ = style;
  return Ok();
}

int PdfEditor::Optimize(bool, bool namedDests, bool streams) {
  if (NeedDocument() != kOk) return kFailed;
  if (namedDests) impl_->removeNamedDests = true;
  if (streams) impl_->objectStreams = true;
  return Ok();
}

int PdfEditor::InsertPagesFrom(PdfEditor& source, int insertBefore, int firstPage, int lastPage) {
  if (NeedDocument() != kOk) return kFailed;
  if (!source.impl_) return Fail("the source has no document");
  if (firstPage < 1) return Fail("pages are counted from 1");
  try {
    const auto sourcePages = QPDFPageDocumentHelper(*source.impl_->qpdf).getAllPages();
    const int count = static_cast<int>(sourcePages.size());
    if (lastPage == -1) lastPage = count;
    if (lastPage > count || lastPage < firstPage)
      return Fail("the source has no pages " + std::to_string(firstPage) + " to " + std::to_string(lastPage));
    QPDFPageDocumentHelper dh(*impl_->qpdf);
    auto pages = dh.getAllPages();
    if (insertBefore != -1 && (insertBefore < 1 || insertBefore > static_cast<int>(pages.size()))) {
      return Fail("no page " + std::to_string(insertBefore) + " to insert before");
    }
    for (int i = firstPage; i <= lastPage; ++i) {
      QPDFPageObjectHelper page = sourcePages[static_cast<std::size_t>(i - 1)];
      if (insertBefore == -1) {
        dh.addPage(page, false);
      } else {
        dh.addPageAt(page, true, pages[static_cast<std::size_t>(insertBefore - 1)]);
      }
    }
    impl_->sources.push_back(source.impl_->qpdf);
    for (auto& s : source.impl_->sources) impl_->sources.push_back(s);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot copy the pages: ") + e.what());
  }
  return Ok();
}

int PdfEditor::Encrypt(int kind, int, int permissions, std::string_view ownerPassword,
                       std::string_view userPassword) {
  if (NeedDocument() != kOk) return kFailed;
  if (kind == kNoEncryption) return Ok();
  // Kind 1 asked for RC4, which protects nothing today: it is written as AES-256.
  if (kind == kLegacyRc4) kind = kAes256;
  if (kind != kAes128 && kind != kAes256)
    return Fail("encryption kind " + std::to_string(kind) + " is not offered (AES only)");
  if (impl_->sigDict.isInitialized()) return Fail("a signed document is not encrypted");
  const std::size_t limit = kind == kAes256 ? 127 : 32;
  if (ownerPassword.size() > limit || userPassword.size() > limit) {
    return Fail("a password is longer than " + std::to_string(limit) +
                " bytes, the most this encryption takes");
  }
  impl_->encryptKind = kind;
  impl_->permissions = permissions;
  Wipe(impl_->ownerPassword.value);
  Wipe(impl_->userPassword.value);
  impl_->ownerPassword.value.assign(ownerPassword);
  impl_->userPassword.value.assign(userPassword);
  return Ok();
}

int PdfEditor::Overlay(const std::string& overlayFile, std::string_view password, int pattern, int) {
  if (NeedDocument() != kOk) return kFailed;
  if (pattern < 0 || pattern > 2) return Fail("no overlay pattern " + std::to_string(pattern));
  PdfEditor overlay;
  overlay.Init();
  if (overlay.ReadDocument(false, overlayFile, password, password.empty()) != kOk)
    return Fail(overlay.LastMessage());
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    auto overlayPages = QPDFPageDocumentHelper(*overlay.impl_->qpdf).getAllPages();
    if (pages.empty()) return Fail("the document has no pages");
    if (overlayPages.empty()) return Fail(overlayFile + " has no pages");
    const std::size_t n = pages.size(), m = overlayPages.size();
    if (m >= n) pattern = 0;
    const std::size_t entries = pattern == 0 ? std::min(n, m) : n;
    std::vector<QOH> forms(m);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t o = i < m ? i : (pattern == 1 ? m - 1 : i % m);
      if (!forms[o].isInitialized()) forms[o] = q.copyForeignObject(overlayPages[o].getFormXObjectForPage());
      QPDFPageObjectHelper page = pages[i];
      QOH resources = page.getAttribute("/Resources", true);
      if (!resources.isDictionary()) {
        resources = QOH::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
      }
      QOH xobjects = resources.getKey("/XObject");
      if (!xobjects.isDictionary()) {
        xobjects = QOH::newDictionary();
        resources.replaceKey("/XObject", xobjects);
      }
      int suffix = 1;
      const std::string name = resources.getUniqueResourceName("/PlrOv", suffix);
      xobjects.replaceKey(name, forms[o]);
      const std::string content =
          page.placeFormXObject(forms[o], name, page.getMediaBox().getArrayAsRectangle(), true, true, true);
      page.addPageContents(q.newStream("q\n"), true);
      page.addPageContents(q.newStream("\nQ\nq\n" + content + "\nQ\n"), false);
    }
    impl_->sources.push_back(overlay.impl_->qpdf);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot overlay ") + overlayFile + ": " + e.what());
  }
  return Ok();
}

// --- signing ---

int PdfEditor::SignWithCertificate(const fs::path& certificateFile, const fs::path& keyFile,
                                   std::string_view keyPassword, const SignaturePlacement& placement) {
  if (NeedDocument() != kOk) return kFailed;
  std::string certBytes, error;
  Secret keyBytes;
  if (!ReadWholeFile(certificateFile, certBytes, error, 1024 * 1024)) return Fail(error);
  if (!ReadWholeFile(keyFile, keyBytes.value, error, 1024 * 1024)) return Fail(error);
  Secret pw;
  pw.value.assign(keyPassword);
  auto key = signing::ReadPemKey(certBytes, keyBytes.value, pw.value, certificateFile.string(),
                                 keyFile.string(), error);
  if (!key) return Fail(error);
  return SignWith(std::move(*key), placement);
}

int PdfEditor::SignWithPfx(const fs::path& pfxFile, std::string_view pfxPassword,
                           const SignaturePlacement& placement) {
  if (NeedDocument() != kOk) return kFailed;
  Secret bytes;
  std::string error;
  if (!ReadWholeFile(pfxFile, bytes.value, error, 1024 * 1024)) return Fail(error);
  Secret pw;
  pw.value.assign(pfxPassword);
  auto key = signing::ReadPfxKey(bytes.value, pw.value, pfxFile.string(), error);
  if (!key) return Fail(error);
  return SignWith(std::move(*key), placement);
}

int PdfEditor::SignWith(signing::SigningKey&& key, const SignaturePlacement& placement) {
  if (impl_->encryptKind != kNoEncryption) return Fail("an encrypted document is not signed");
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (pages.empty()) return Fail("the document has no pages to sign");
    const int pageNo = placement.page == -1 ? static_cast<int>(pages.size()) : placement.page;
    if (pageNo < 1 || pageNo > static_cast<int>(pages.size())) {
      return Fail("no page " + std::to_string(placement.page) + " to sign on");
    }
    impl_->DropSignature();
    QOH page = pages[static_cast<std::size_t>(pageNo - 1)].getObjectHandle();
    char when[40];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(when, sizeof when, "D:%Y%m%d%H%M%SZ", &tm);
    QOH sig = q.makeIndirectObject(QOH::newDictionary());
    sig.replaceKey("/Type", QOH::newName("/Sig"));
    sig.replaceKey("/Filter", QOH::newName("/Adobe.PPKLite"));
    sig.replaceKey("/SubFilter", QOH::newName("/adbe.pkcs7.detached"));
    sig.replaceKey("/ByteRange",
                   QOH::newArray(std::vector<QOH>{QOH::newInteger(0), QOH::newInteger(kByteRangePlaceholder),
                                                  QOH::newInteger(kByteRangePlaceholder),
                                                  QOH::newInteger(kByteRangePlaceholder)}));
    sig.replaceKey("/Contents", QOH::newString(std::string(kSignatureBytes, '\0')));
    sig.replaceKey("/M", QOH::newString(when));
    if (!placement.reason.empty()) sig.replaceKey("/Reason", QOH::newUnicodeString(placement.reason));
    if (!placement.location.empty()) sig.replaceKey("/Location", QOH::newUnicodeString(placement.location));
    if (!placement.contactInfo.empty())
      sig.replaceKey("/ContactInfo", QOH::newUnicodeString(placement.contactInfo));
    const double l = std::min(placement.left, placement.right), r = std::max(placement.left, placement.right);
    const double b = std::min(placement.top, placement.bottom), t = std::max(placement.top, placement.bottom);
    QOH widget = q.makeIndirectObject(QOH::newDictionary());
    widget.replaceKey("/Type", QOH::newName("/Annot"));
    widget.replaceKey("/Subtype", QOH::newName("/Widget"));
    widget.replaceKey("/FT", QOH::newName("/Sig"));
    widget.replaceKey("/T", QOH::newUnicodeString("Signature" + std::to_string(++impl_->resourceCounter)));
    widget.replaceKey("/F", QOH::newInteger(132));  // print, locked
    widget.replaceKey("/Rect", QOH::newArray(QOH::Rectangle(l, b, r, t)));
    widget.replaceKey("/V", sig);
    widget.replaceKey("/P", page);
    if (r > l && t > b && !placement.imageFile.empty()) {
      std::string data, error;
      if (!ReadWholeFile(placement.imageFile, data, error)) return Fail(error);
      QImage image;
      if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) {
        return Fail("cannot read the image " + placement.imageFile);
      }
      image = image.convertToFormat(QImage::Format_RGB888);
      std::string raw;
      raw.reserve(static_cast<std::size_t>(image.width() * image.height() * 3));
      for (int y = 0; y < image.height(); ++y) {
        raw.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                   static_cast<std::size_t>(image.width() * 3));
      }
      QOH img = q.newStream(raw);
      QOH idict = img.getDict();
      idict.replaceKey("/Type", QOH::newName("/XObject"));
      idict.replaceKey("/Subtype", QOH::newName("/Image"));
      idict.replaceKey("/Width", QOH::newInteger(image.width()));
      idict.replaceKey("/Height", QOH::newInteger(image.height()));
      idict.replaceKey("/ColorSpace", QOH::newName("/DeviceRGB"));
      idict.replaceKey("/BitsPerComponent", QOH::newInteger(8));
      QOH ap = q.newStream("q " + Num(r - l) + " 0 0 " + Num(t - b) + " 0 0 cm /Img Do Q\n");
      QOH apDict = ap.getDict();
      apDict.replaceKey("/Type", QOH::newName("/XObject"));
      apDict.replaceKey("/Subtype", QOH::newName("/Form"));
      apDict.replaceKey("/BBox", QOH::newArray(QOH::Rectangle(0, 0, r - l, t - b)));
      QOH res = QOH::newDictionary();
      QOH xo = QOH::newDictionary();
      xo.replaceKey("/Img", img);
      res.replaceKey("/XObject", xo);
      apDict.replaceKey("/Resources", res);
      QOH apRoot = QOH::newDictionary();
      apRoot.replaceKey("/N", ap);
      widget.replaceKey("/AP", apRoot);
    }
    QOH annots = page.getKey("/Annots");
    if (!annots.isArray()) {
      annots = QOH::newArray();
      page.replaceKey("/Annots", annots);
    }
    annots.appendItem(widget);
    QOH root = q.getRoot();
    QOH acro = root.getKey("/AcroForm");
    if (!acro.isDictionary()) {
      acro = q.makeIndirectObject(QOH::newDictionary());
      root.replaceKey("/AcroForm", acro);
    }
    QOH fields = acro.getKey("/Fields");
    if (!fields.isArray()) {
      fields = QOH::newArray();
      acro.replaceKey("/Fields", fields);
    }
    fields.appendItem(widget);
    acro.replaceKey("/SigFlags", QOH::newInteger(3));
    impl_->sigDict = sig;
    impl_->signingKey = std::move(key);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot prepare the signature: ") + e.what());
  }
  return Ok();
}

namespace {

// Fills the byte range and the CMS signature into a written file. Answers an error text, empty
// when done.
std::string SignWrittenFile(const std::string& file, const signing::SigningKey& key) {
  std::string bytes, error;
  if (!ReadWholeFile(file, bytes, error, kMaxSignedFile)) return error;
  error = signing::FillSignature(bytes, key);
  if (!error.empty()) return error;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return "cannot write the signed file " + file;
  return {};
}

}  // namespace

int PdfEditor::Write(bool useOwnName, const std::string& name, bool keepOpen) {
  if (NeedDocument() != kOk) return kFailed;
  const std::string target = useOwnName ? fileName_ : name;
  if (target.empty()) return Fail("no file name to write the document to");
  std::string error;
  const std::string temp = MakeTemp(target, error);
  if (temp.empty()) return Fail(error);
  Impl& d = *impl_;
  try {
    if (d.removeNamedDests) {
      QOH root = d.qpdf->getRoot();
      root.removeKey("/Dests");
      QOH names = root.getKey("/Names");
      if (names.isDictionary()) names.removeKey("/Dests");
    }
    QPDFWriter w(*d.qpdf, temp.c_str());
    w.setCompressStreams(true);
    const bool signing = d.sigDict.isInitialized();
    w.setObjectStreamMode(d.objectStreams && !signing ? qpdf_o_generate : qpdf_o_disable);
    if (!d.minVersion.empty()) w.setMinimumPDFVersion(d.minVersion);
    if (d.encryptKind != kNoEncryption) {
      const int p = d.permissions;
      auto allow = [p](int bit) { return p == 0 || (p & bit) != 0; };
      const qpdf_r3_print_e print = allow(kAllowPrintHigh) ? qpdf_r3p_full
                                    : allow(kAllowPrint)   ? qpdf_r3p_low
                                                           : qpdf_r3p_none;
      if (d.encryptKind == kAes256) {
        w.setR6EncryptionParameters(d.userPassword.value.c_str(), d.ownerPassword.value.c_str(),
                                    allow(kAllowAccessibility), allow(kAllowCopy), allow(kAllowAssemble),
                                    allow(kAllowAnnotate), allow(kAllowFillForms), allow(kAllowModify), print,
                                    true);
      } else {
        w.setR4EncryptionParametersInsecure(d.userPassword.value.c_str(), d.ownerPassword.value.c_str(),
                                            allow(kAllowAccessibility), allow(kAllowCopy),
                                            allow(kAllowAssemble), allow(kAllowAnnotate),
                                            allow(kAllowFillForms), allow(kAllowModify), print, true, true);
      }
    } else {
      w.setPreserveEncryption(false);
    }
    w.write();
    if (signing) {
      const std::string e = d.signingKey ? SignWrittenFile(temp, *d.signingKey) : "no key to sign with";
      if (!e.empty()) throw std::runtime_error(e);
    }
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    return Fail("cannot write " + target + ": " + e.what());
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail("cannot write " + target + ": " + ec.message());
  }
  if (d.sigDict.isInitialized()) d.DropSignature();
  if (!keepOpen) {
    ReleaseDocument();
    fileName_ = target;
  }
  return Ok();
}

// --- bookmarks ---

int PdfEditor::SetBookmarks(const std::vector<Bookmark>& bookmarks) {
  if (NeedDocument() != kOk) return kFailed;
  if (bookmarks.empty()) return Ok();
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = q.getAllPages();
    QOH root = q.getRoot();
    root.removeKey("/Outlines");
    QOH outlines = q.makeIndirectObject(QOH::newDictionary());
    outlines.replaceKey("/Type", QOH::newName("/Outlines"));
    struct Node {
      QOH item;
      int level;
      int children = 0;
      bool open = false;
    };
    std::vector<Node> stack;
    int topCount = 0;
    auto closeNode = [](Node& n) {
      if (n.children > 0) n.item.replaceKey("/Count", QOH::newInteger(n.open ? n.children : -n.children));
    };
    for (const auto& bm : bookmarks) {
      if (bm.pageNumber < 1 || bm.pageNumber > static_cast<int>(pages.size())) continue;
      const int level = std::max(1, std::abs(bm.treeLevel));
      while (!stack.empty() && stack.back().level >= level) {
        closeNode(stack.back());
        stack.pop_back();
      }
      QOH parent = stack.empty() ? outlines : stack.back().item;
      QOH item = q.makeIndirectObject(QOH::newDictionary());
      item.replaceKey("/Title", QOH::newUnicodeString(bm.title));
      item.replaceKey("/Parent", parent);
      item.replaceKey("/Dest", Destination(pages[static_cast<std::size_t>(bm.pageNumber - 1)], bm.fitType,
                                           bm.left, bm.top, bm.right, bm.bottom, bm.zoom));
      if (bm.style != 0) item.replaceKey("/F", QOH::newInteger(bm.style & 3));
      if (bm.colour != 0) item.replaceKey("/C", ColourArray(bm.colour));
      if (parent.hasKey("/Last")) {
        QOH prev = parent.getKey("/Last");
        prev.replaceKey("/Next", item);
        item.replaceKey("/Prev", prev);
      } else {
        parent.replaceKey("/First", item);
      }
      parent.replaceKey("/Last", item);
      if (stack.empty()) {
        ++topCount;
      } else {
        ++stack.back().children;
      }
      stack.push_back(Node{item, level, 0, bm.open});
    }
    while (!stack.empty()) {
      closeNode(stack.back());
      stack.pop_back();
    }
    if (topCount == 0) return Ok();
    outlines.replaceKey("/Count", QOH::newInteger(topCount));
    root.replaceKey("/Outlines", outlines);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot set the bookmarks: ") + e.what());
  }
  return Ok();
}

// --- watermarks ---

namespace {

// The anchor point of a box of w x h on a page by alignment, with offsets (lower left corner).
std::pair<double, double> Anchor(const QPDFObjectHandle::Rectangle& page, int align, double w, double h,
                                 double dx, double dy) {
  const double pw = page.urx - page.llx, ph = page.ury - page.lly;
  double x = (pw - w) / 2, y = (ph - h) / 2;
  switch (align) {
    case 1:
      x = 0;
      y = ph - h;
      break;
    case 2:
      y = ph - h;
      break;
    case 3:
      x = pw - w;
      y = ph - h;
      break;
    case 4:
      x = 0;
      break;
    case 5:
      x = pw - w;
      break;
    case 6:
      x = 0;
      y = 0;
      break;
    case 7:
      y = 0;
      break;
    case 8:
      x = pw - w;
      y = 0;
      break;
    default:
      break;
  }
  return {page.llx + x + dx, page.lly + y + dy};
}

bool OnPlacedPage(const Watermark& wm, int pageNo, int page) {
  if (page > 0) return pageNo == page;
  switch (wm.placeType) {
    case 1:
      return pageNo % 2 == 1;
    case 2:
      return pageNo % 2 == 0;
    default:
      return true;
  }
}

// Puts a watermark's object (a font or an image) and its graphics state into a page's resources
// under names the page does not use yet; answers the object's name and the state's.
std::pair<std::string, std::string> AddWatermarkResources(QPDFPageObjectHelper& ph, const char* kind,
                                                          const char* prefix, QOH object, QOH gs) {
  QOH resources = ph.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QOH::newDictionary();
    ph.getObjectHandle().replaceKey("/Resources", resources);
  }
  for (const char* k : {kind, "/ExtGState"}) {
    if (!resources.getKey(k).isDictionary()) resources.replaceKey(k, QOH::newDictionary());
  }
  int suffix = 1;
  const std::string objectName = resources.getUniqueResourceName(prefix, suffix);
  resources.getKey(kind).replaceKey(objectName, object);
  suffix = 1;
  const std::string gsName = resources.getUniqueResourceName("/PlrWmG", suffix);
  resources.getKey("/ExtGState").replaceKey(gsName, gs);
  return {objectName, gsName};
}

// The matrix that turns by `radians` about (cx, cy).
std::string RotationAbout(double radians, double cx, double cy) {
  return Num(std::cos(radians)) + " " + Num(std::sin(radians)) + " " + Num(-std::sin(radians)) + " " +
         Num(std::cos(radians)) + " " + Num(cx) + " " + Num(cy) + " cm ";
}

// Draws a watermark over the page's content (order type 1) or under it.
void AddWatermarkContent(QPDF& q, QPDFPageObjectHelper& ph, const std::string& drawing, int orderType) {
  if (orderType == 1) {
    ph.addPageContents(q.newStream(drawing), true);
  } else {
    ph.addPageContents(q.newStream("q\n"), true);
    ph.addPageContents(q.newStream("\nQ\n" + drawing), false);
  }
}

}  // namespace

int PdfEditor::AddTextWatermark(const Watermark& wm, int page) {
  if (NeedDocument() != kOk) return kFailed;
  if (wm.nameText.empty()) return Fail("a text watermark needs a text");
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (page == -1) page = static_cast<int>(pages.size());
    const std::string baseFont = StandardFont(wm.fontName);
    QOH font = q.makeIndirectObject(QOH::newDictionary());
    font.replaceKey("/Type", QOH::newName("/Font"));
    font.replaceKey("/Subtype", QOH::newName("/Type1"));
    font.replaceKey("/BaseFont", QOH::newName("/" + baseFont));
    if (baseFont != "Symbol" && baseFont != "ZapfDingbats")
      font.replaceKey("/Encoding", QOH::newName("/WinAnsiEncoding"));
    QOH gs = QOH::newDictionary();
    gs.replaceKey("/Type", QOH::newName("/ExtGState"));
    gs.replaceKey("/ca", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    gs.replaceKey("/CA", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    const double size = wm.fontSize > 0 ? wm.fontSize : 48;
    const double factor = baseFont.rfind("Courier", 0) == 0 ? 0.6 : 0.5;
    const double textWidth = size * factor * static_cast<double>(wm.nameText.size());
    const auto rgb = Rgb(wm.colour);
    const std::string colour = Num(rgb[0]) + " " + Num(rgb[1]) + " " + Num(rgb[2]);
    const double radians = wm.angle * 3.14159265358979323846 / 180.0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int pageNo = static_cast<int>(i) + 1;
      if (!OnPlacedPage(wm, pageNo, page)) continue;
      QPDFPageObjectHelper ph = pages[i];
      const auto [fontName, gsName] = AddWatermarkResources(ph, "/Font", "/PlrWmF", font, gs);
      const auto box = ph.getMediaBox().getArrayAsRectangle();
      // Centre of the text's box, then the text rotated about it.
      auto [x, y] = Anchor(box, wm.align, textWidth, size, wm.hOffset, wm.vOffset);
      const double cx = x + textWidth / 2, cy = y + size / 2;
      std::string s = "q " + gsName + " gs " + colour + " rg " + colour + " RG " + Num(wm.lineWidth) + " w ";
      s += RotationAbout(radians, cx, cy);
      s += "BT " + fontName + " " + Num(size) + " Tf " + std::to_string(std::clamp(wm.textMode, 0, 2)) +
           " Tr " + Num(-textWidth / 2) + " " + Num(-size / 3) + " Td " + PdfLiteral(wm.nameText) +
           " Tj ET Q\n";
      AddWatermarkContent(q, ph, s, wm.orderType);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("cannot add the watermark: ") + e.what());
  }
  return Ok();
}

int PdfEditor::AddImageWatermark(const Watermark& wm, int page) {
  if (NeedDocument() != kOk) return kFailed;
  std::string data, error;
  if (!ReadWholeFile(wm.nameText, data, error)) return Fail(error);
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) {
    return Fail("cannot read the image " + wm.nameText);
  }
  data.clear();
  image = image.convertToFormat(QImage::Format_RGB888);
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (page == -1) page = static_cast<int>(pages.size());
    std::string raw;
    raw.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 3);
    for (int y = 0; y < image.height(); ++y) {
      raw.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                 static_cast<std::size_t>(image.width()) * 3);
    }
    QOH img = q.newStream(raw);
    QOH d = img.getDict();
    d.replaceKey("/Type", QOH::newName("/XObject"));
    d.replaceKey("/Subtype", QOH::newName("/Image"));
    d.replaceKey("/Width", QOH::newInteger(image.width()));
    d.replaceKey("/Height", QOH::newInteger(image.height()));
    d.replaceKey("/ColorSpace", QOH::newName("/DeviceRGB"));
    d.replaceKey("/BitsPerComponent", QOH::newInteger(8));
    QOH gs = QOH::newDictionary();
    gs.replaceKey("/Type", QOH::newName("/ExtGState"));
    gs.replaceKey("/ca", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    double w = wm.imageWidth > 0 ? wm.imageWidth : image.width();
    double h = wm.imageHeight > 0 ? wm.imageHeight : image.height();
    if (wm.keepAspect && image.width() > 0 && image.height() > 0) {
      const double scale = std::min(w / image.width(), h / image.height());
      w = image.width() * scale;
      h = image.height() * scale;
    }
    const double radians = wm.angle * 3.14159265358979323846 / 180.0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int pageNo = static_cast<int>(i) + 1;
      if (!OnPlacedPage(wm, pageNo, page)) continue;
      QPDFPageObjectHelper ph = pages[i];
      const auto [imgName, gsName] = AddWatermarkResources(ph, "/XObject", "/PlrWmI", img, gs);
      auto [x, y] = Anchor(ph.getMediaBox().getArrayAsRectangle(), wm.align, w, h, wm.hOffset, wm.vOffset);
      const double cx = x + w / 2, cy = y + h / 2;
      const std::string s = "q " + gsName + " gs " + RotationAbout(radians, cx, cy) + Num(w) + " 0 0 " +
                            Num(h) + " " + Num(-w / 2) + " " + Num(-h / 2) + " cm " + imgName + " Do Q\n";
      AddWatermarkContent(q, ph, s, wm.orderType);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("cannot add the watermark: ") + e.what());
  }
  return Ok();
}

// --- annotations ---

namespace {

struct AnnotTarget {
  QOH page;
  QOH annot;
};

QOH BorderStyle(const AnnotationStyle& style) {
  static const char* const kStyles[] = {"/S", "/D", "/B", "/I", "/U"};
  QOH bs = QOH::newDictionary();
  bs.replaceKey("/W", QOH::newReal(style.borderWidth, 2));
  bs.replaceKey("/S", QOH::newName(kStyles[std::clamp(style.borderType, 0, 4)]));
  if (style.borderType == 1) {
    const double dash = style.dashArray > 0 ? style.dashArray : 3;
    bs.replaceKey("/D", QOH::newArray(std::vector<QOH>{QOH::newReal(dash, 2)}));
  }
  return bs;
}

}  // namespace

namespace {

// Makes an annotation dictionary on a page: subtype, rectangle and style. Answers an empty handle
// (and sets error) when the page does not exist.
QOH NewAnnotation(QPDF& q, int page, const char* subtype, double left, double top, double right,
                  double bottom, const AnnotationStyle& style, std::string& error) {
  auto pages = q.getAllPages();
  if (page == -1) page = static_cast<int>(pages.size());
  if (page < 1 || page > static_cast<int>(pages.size())) {
    error = "no page " + std::to_string(page) + " for the annotation";
    return QOH();
  }
  QOH pageObj = pages[static_cast<std::size_t>(page - 1)];
  QOH a = q.makeIndirectObject(QOH::newDictionary());
  a.replaceKey("/Type", QOH::newName("/Annot"));
  a.replaceKey("/Subtype", QOH::newName(subtype));
  a.replaceKey("/Rect", QOH::newArray(QOH::Rectangle(std::min(left, right), std::min(top, bottom),
                                                     std::max(left, right), std::max(top, bottom))));
  a.replaceKey("/P", pageObj);
  a.replaceKey("/C", ColourArray(style.colour));
  a.replaceKey("/CA", QOH::newReal(std::clamp(style.opacity, 0.0, 1.0), 3));
  if (style.flags != 0) a.replaceKey("/F", QOH::newInteger(style.flags));
  a.replaceKey("/BS", BorderStyle(style));
  QOH annots = pageObj.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QOH::newArray();
    pageObj.replaceKey("/Annots", annots);
  }
  annots.appendItem(a);
  return a;
}

}  // namespace

int PdfEditor::AddTextAnnotation(int page, double left, double top, double right, double bottom,
                                 const AnnotationStyle& style, const std::string& title,
                                 const std::string& text, int icon) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kIcons[] = {"/Note",         "/Comment",   "/Key",   "/Help",
                                       "/NewParagraph", "/Paragraph", "/Insert"};
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Text", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/T", QOH::newUnicodeString(title));
    a.replaceKey("/Contents", QOH::newUnicodeString(text));
    a.replaceKey("/Name", QOH::newName(kIcons[std::clamp(icon, 0, 6)]));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLink(int page, double left, double top, double right, double bottom,
                       const AnnotationStyle& style, const std::string& url) {
  if (NeedDocument() != kOk) return kFailed;
  if (url.empty()) return Fail("a link needs an address");
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/URI"));
    action.replaceKey("/URI", QOH::newString(url));
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLineAnnotation(int page, double left, double top, double right, double bottom,
                                 const AnnotationStyle& style, const std::string& title,
                                 const std::string& text, double startX, double startY, double endX,
                                 double endY, int startStyle, int endStyle, int interiorColour) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kEnds[] = {"/None",        "/Square", "/Circle",     "/Diamond",      "/OpenArrow",
                                      "/ClosedArrow", "/Butt",   "/ROpenArrow", "/RClosedArrow", "/Slash"};
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Line", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/T", QOH::newUnicodeString(title));
    a.replaceKey("/Contents", QOH::newUnicodeString(text));
    a.replaceKey("/L", QOH::newArray(std::vector<QOH>{QOH::newReal(startX, 2), QOH::newReal(startY, 2),
                                                      QOH::newReal(endX, 2), QOH::newReal(endY, 2)}));
    a.replaceKey("/LE", QOH::newArray(std::vector<QOH>{QOH::newName(kEnds[std::clamp(startStyle, 0, 9)]),
                                                       QOH::newName(kEnds[std::clamp(endStyle, 0, 9)])}));
    if (interiorColour >= 0) a.replaceKey("/IC", ColourArray(interiorColour));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLaunchAction(int page, double left, double top, double right, double bottom,
                               const AnnotationStyle& style, const std::string& file,
                               const std::string& params, int operation) {
  if (NeedDocument() != kOk) return kFailed;
  if (file.empty()) return Fail("a launch action needs a file");
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/Launch"));
    action.replaceKey("/F", QOH::newUnicodeString(file));
    if (!params.empty() || operation != 0) {
      QOH win = QOH::newDictionary();
      win.replaceKey("/F", QOH::newString(file));
      if (!params.empty()) win.replaceKey("/P", QOH::newString(params));
      win.replaceKey("/O", QOH::newString(operation == 1 ? "print" : "open"));
      action.replaceKey("/Win", win);
    }
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddGotoAction(int page, double left, double top, double right, double bottom,
                             const AnnotationStyle& style, int targetPage, int mode, double v1, double v2,
                             double v3, double v4) {
  if (NeedDocument() != kOk) return kFailed;
  std::string error;
  try {
    auto pages = impl_->qpdf->getAllPages();
    if (targetPage == -1) targetPage = static_cast<int>(pages.size());
    if (targetPage < 1 || targetPage > static_cast<int>(pages.size())) {
      return Fail("no page " + std::to_string(targetPage) + " to go to");
    }
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/GoTo"));
    // v1..v4 are left, top, right, bottom; zoom is v3 for the XYZ kind.
    action.replaceKey("/D",
                      Destination(pages[static_cast<std::size_t>(targetPage - 1)], mode, v1, v2, v3, v4, v3));
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::Add3DAnnotation(int page, double left, double top, double right, double bottom,
                               const AnnotationStyle& style, const Annotation& data) {
  if (NeedDocument() != kOk) return kFailed;
  std::string stream, error;
  if (!ReadWholeFile(data.file3D, stream, error)) return Fail(error);
  std::string kind = data.extension3D;
  if (kind.empty()) kind = fs::path(data.file3D).extension().string();
  if (!kind.empty() && kind.front() == '.') kind.erase(0, 1);
  for (auto& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (kind != "U3D" && kind != "PRC")
    return Fail("a 3D stream is U3D or PRC, not " + (kind.empty() ? "unnamed" : kind));
  try {
    QPDF& q = *impl_->qpdf;
    QOH a = NewAnnotation(q, page, "/3D", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/Contents", QOH::newUnicodeString(data.title));
    QOH s = q.newStream(stream);  // embedded as it is
    s.getDict().replaceKey("/Type", QOH::newName("/3D"));
    s.getDict().replaceKey("/Subtype", QOH::newName("/" + kind));
    a.replaceKey("/3DD", s);
    QOH view = QOH::newDictionary();
    view.replaceKey("/Type", QOH::newName("/3DView"));
    view.replaceKey("/XN", QOH::newUnicodeString("Default"));
    view.replaceKey("/MS", QOH::newName("/M"));
    std::vector<QOH> c2w;
    for (double v : data.cameraToWorld) c2w.push_back(QOH::newReal(v, 4));
    view.replaceKey("/C2W", QOH::newArray(c2w));
    view.replaceKey("/CO", QOH::newReal(data.centreOfOrbit, 4));
    QOH projection = QOH::newDictionary();
    projection.replaceKey("/Subtype", QOH::newName("/P"));
    projection.replaceKey("/FOV", QOH::newReal(data.fieldOfView, 3));
    view.replaceKey("/P", projection);
    QOH bg = QOH::newDictionary();
    bg.replaceKey("/Type", QOH::newName("/3DBG"));
    bg.replaceKey("/C", ColourArray(data.background3D));
    view.replaceKey("/BG", bg);
    a.replaceKey("/3DV", view);
    QOH activation = QOH::newDictionary();
    activation.replaceKey("/A", QOH::newName(data.option3D == 1 ? "/XA" : "/PO"));
    a.replaceKey("/3DA", activation);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

// --- the merge list ---

struct PdfMergeList::Entry {
  fs::path file;
  bool own = false;  // written by this process (AddWritten)
  int pageCount = 0;
  bool passwordOmitted = true;
  std::string password;
  std::string bookmark;
};

PdfMergeList::PdfMergeList() = default;

PdfMergeList::~PdfMergeList() {
  for (auto& e : entries_) Wipe(e.password);
}

void PdfMergeList::Start(bool addBookmarks) {
  for (auto& e : entries_) Wipe(e.password);
  entries_.clear();
  started_ = true;
  addBookmarks_ = addBookmarks;
}

int PdfMergeList::Count() const {
  return static_cast<int>(entries_.size());
}

fs::path PdfMergeList::File(int n) const {
  if (n < 1 || n > Count()) return {};
  return entries_[static_cast<std::size_t>(n - 1)].file;
}

int PdfMergeList::Add(const fs::path& file, std::string_view password, bool passwordOmitted,
                      const std::string& bookmark) {
  if (!started_) {
    lastMessage_ = "the merge list was not started";
    return kFailed;
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    lastMessage_ = "no file " + file.string() + " to merge";
    return kFailed;
  }
  PdfEditor probe;
  probe.Init();
  if (probe.ReadDocument(false, file.string(), password, passwordOmitted) != kOk) {
    lastMessage_ = probe.LastMessage();
    return kFailed;
  }
  Entry e;
  e.file = fs::absolute(file, ec);
  e.pageCount = probe.PageCount();
  e.passwordOmitted = passwordOmitted;
  if (!passwordOmitted) e.password.assign(password);
  e.bookmark = bookmark;
  entries_.push_back(std::move(e));
  return kOk;
}

int PdfMergeList::AddWritten(const fs::path& file, int pageCount, const std::string& bookmark) {
  std::error_code ec;
  if (!started_ || !fs::is_regular_file(file, ec) || pageCount < 1) {
    lastMessage_ =
        started_ ? "no written file " + file.string() + " to merge" : "the merge list was not started";
    return kFailed;
  }
  Entry e;
  e.file = fs::absolute(file, ec);
  e.own = true;
  e.pageCount = pageCount;
  e.bookmark = bookmark;
  entries_.push_back(std::move(e));
  return kOk;
}

int PdfMergeList::MergeInto(PdfEditor& merged) {
  if (!started_ || entries_.empty()) {
    lastMessage_ = "nothing to merge";
    return kFailed;
  }
  if (merged.HasDocument()) merged.ReleaseDocument();
  merged.Init();
  std::vector<Bookmark> bookmarks;
  int pagesBefore = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    auto read = [&e](PdfEditor& editor) {
      return e.own ? editor.ReadOwnDocument(e.file.string())
                   : editor.ReadDocument(false, e.file.string(), e.password, e.passwordOmitted);
    };
    if (i == 0) {
      if (read(merged) != kOk) {
        lastMessage_ = merged.LastMessage();
        return kFailed;
      }
    } else {
      PdfEditor source;
      source.Init();
      if (read(source) != kOk || merged.InsertPagesFrom(source, -1, 1, -1) != kOk) {
        lastMessage_ = source.LastMessage().empty() ? merged.LastMessage() : source.LastMessage();
        return kFailed;
      }
    }
    if (addBookmarks_ && !e.bookmark.empty()) {
      Bookmark b;
      b.title = e.bookmark;
      b.fitType = 2;
      b.pageNumber = pagesBefore + 1;
      bookmarks.push_back(b);
    }
    pagesBefore += e.pageCount;
  }
  if (addBookmarks_) merged.SetBookmarks(bookmarks);
  return kOk;
}

int PdfMergeList::Merge(const fs::path& output) {
  PdfEditor merged;
  if (MergeInto(merged) != kOk) return kFailed;
  if (merged.Optimize(true, true, true) != kOk || merged.Write(false, output.string(), true) != kOk) {
    lastMessage_ = merged.LastMessage();
    return kFailed;
  }
  return kOk;
}

void PdfMergeList::Finish(bool deleteFiles) {
  if (!started_) return;
  for (auto& e : entries_) {
    if (deleteFiles) {
      std::error_code ec;
      fs::remove(e.file, ec);
    }
    Wipe(e.password);
  }
  entries_.clear();
  started_ = false;
}

}  // namespace plr::in::pdf
