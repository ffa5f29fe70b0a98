/*
 * Creates, reads, edits, encrypts and signs one PDF document through qpdf, with the open document
 * and its pending settings held in impl_. Init must come first, since reading replaces the empty
 * document it makes and the editing calls fail without one. Edits change the qpdf objects in
 * memory, while encryption, version, optimisation and the signing key are just recorded. Write
 * applies those settings, produces a temporary file beside the target, signs it if a signature is
 * pending and renames it into place. Pages copied from other documents keep those documents alive
 * in impl_->sources until then.
 */
#include "plrin/pdf/pdf_editor.h"
#include "plrin/pdf/pdf_document.h"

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

// OPENSSL_cleanse is used because the compiler may drop an ordinary overwrite of memory that is
// about to be released. It has to run before clear(), which sets the size to 0.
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
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. A node
  // without a /Kids array counts as a page, whatever its type.
  std::vector<std::pair<QOH, int>> stack{{root, 0}};
  std::vector<QPDFObjGen> seen;
  std::size_t pages = 0;
  std::size_t visited = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    // Bounds the total work as well as the pages, since a tree can consist mostly of inner nodes.
    // With a limit of 20000 the walk gives up after 80064 nodes.
    if (++visited > 4 * limit + 64 || depth > 64) return false;
    QOH kids = node.isDictionary() ? node.getKey("/Kids") : QOH::newNull();
    if (!kids.isArray()) {
      if (++pages > limit) return false;
      continue;
    }
    // An inner node met twice means a loop or a shared branch, and the tree is refused. Direct
    // objects have no object number to compare, so the depth and visit bounds cover them.
    if (node.isIndirect()) {
      if (std::find(seen.begin(), seen.end(), node.getObjGen()) != seen.end()) return false;
      seen.push_back(node.getObjGen());
    }
    const int n = kids.getArrayNItems();
    // Tested before the children are pushed, so one huge /Kids array cannot fill the stack.
    if (n < 0 || static_cast<std::size_t>(n) > 4 * limit + 64) return false;
    for (int i = 0; i < n; ++i) stack.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return true;
}

// Creates an empty file in the target's own folder, so that the later rename stays within one file
// system. For /out/a.pdf the name is /out/.a.pdf. plus six random characters. A bare name such as
// a.pdf is refused, and an empty return means failure with the reason in error.
std::string MakeTemp(const fs::path& beside, std::string& error) {
  fs::path folder = beside.parent_path();
  if (folder.empty()) {
    error = "the file name " + beside.string() + " has no folder";
    return {};
  }
  std::string pattern = (folder / ("." + beside.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the chosen name into pattern and creates the file readable by its owner alone.
  // The mode is widened to 0644 because the rename in Write carries it over to the target. The
  // descriptor is closed since the file is reopened by name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
    return {};
  }
  ::fchmod(fd, 0644);
  ::close(fd);
  return pattern;
}

}  // namespace

using namespace objects;

// --- the document ---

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

// Refuses to replace an open document, so ReleaseDocument, or a Write without keepOpen, must come
// before a second Init. The new document is valid but has no pages.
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

// Destroying Impl wipes both passwords through Secret and drops any pending signing key. Changes
// not yet written are lost, and Init can be called again afterwards.
void PdfEditor::ReleaseDocument() {
  impl_.reset();
  KillBase();
}

// Loads into a separate QPDF and swaps it in after the checks pass, so a failed read leaves the
// previous document and file name as they were. Encryption and version settings recorded earlier
// stay in force.
int PdfEditor::ReadDocument(bool useOwnName, const std::string& name, std::string_view password,
                            bool passwordOmitted) {
  if (!impl_) return Fail("no document is open");
  const std::string file = useOwnName ? fileName_ : name;
  if (file.empty()) return Fail("no file name to read");
  // The copy supplies the terminating zero that a string_view need not have, and Secret wipes it
  // on every return path.
  Secret pw;
  if (!passwordOmitted) pw.value.assign(password);
  std::error_code ec;
  // An error from file_size is passed over here, so that a missing or unreadable file is reported
  // by processFile with its own reason.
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
    // The returned list is not used. The call is made here so that a broken tree fails this read
    // and not a later edit.
    q->getAllPages();  // the page tree is sound
  } catch (const QPDFExc& e) {
    // QPDFExc derives from std::exception, so its handler must come first for the error code to be
    // seen.
    if (e.getErrorCode() == qpdf_e_password)
      return Fail("cannot read " + file + ": the password is not right");
    return Fail("cannot read " + file + ": " + e.what());
  } catch (const std::exception& e) {
    return Fail("cannot read " + file + ": " + e.what());
  }
  impl_->qpdf = q;
  // These documents supplied pages to the document just replaced, so nothing needs their data any
  // longer.
  impl_->sources.clear();
  if (!useOwnName) fileName_ = name;
  return Ok();
}

// Swaps the document in as ReadDocument does, after a successful load, but takes no password and
// applies neither the size limit nor the page limit. The name becomes the editor's own name for a
// later Write.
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

// The entry is an index into kKeys, so 2 sets /Author. DocumentInfo has its own copy of the list,
// and the two must keep the same order.
int PdfEditor::SetDocumentInfo(int entry, const std::string& text) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kKeys[] = {"/Title", "/Subject", "/Author", "/Keywords", "/Creator"};
  if (entry < 0 || entry > 4) return Fail("no document information entry " + std::to_string(entry));
  QPDF& q = *impl_->qpdf;
  QOH trailer = q.getTrailer();
  QOH info = trailer.getKey("/Info");
  // A document may have no /Info yet. It is created as an indirect object because the PDF format
  // requires the trailer to refer to it that way.
  if (!info.isDictionary()) {
    info = q.makeIndirectObject(QOH::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  // Empty text removes the entry, so the file does not carry an empty string.
  if (text.empty()) {
    info.removeKey(kKeys[entry]);
  } else {
    info.replaceKey(kKeys[entry], QOH::newUnicodeString(text));
  }
  return Ok();
}

// Gives an empty string for a missing entry, a value that is not a string, an entry number out of
// range and no open document alike.
std::string PdfEditor::DocumentInfo(int entry) {
  if (NeedDocument() != kOk || entry < 0 || entry > 4) return {};
  static const char* const kKeys[] = {"/Title", "/Subject", "/Author", "/Keywords", "/Creator"};
  QOH info = impl_->qpdf->getTrailer().getKey("/Info");
  if (!info.isDictionary() || !info.getKey(kKeys[entry]).isString()) return {};
  return info.getKey(kKeys[entry]).getUTF8Value();
}

// The version packs major and minor into one number, 16 * major + minor: 23 gives "1.7" and 32
// gives "2.0", while 26 is refused because its minor part is 10. Write passes it on as a minimum,
// so the file may carry a higher version.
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
  // count must match the length of names, as it is the one bound on the index. names[0] is a
  // filler that is not read, since choice 0 removes the entry.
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
  // The 7 is the length of kLayouts and must change with it. Layout 2 writes /OneColumn.
  return SetCatalogName("/PageLayout", "page layout", layout, kLayouts, 7);
}

int PdfEditor::SetPageMode(int mode) {
  static const char* const kModes[] = {
      "", "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
  return SetCatalogName("/PageMode", "page mode", mode, kModes, 7);
}

// Bit i of flags turns on kPrefs[i]: 33 is bits 0 and 5, giving /HideToolbar and /DisplayDocTitle.
// Higher bits have no effect unless they are the only ones set, which gives an empty dictionary.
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
  // Replaces the whole dictionary, so preferences that came with a document read from a file are
  // not merged.
  root.replaceKey("/ViewerPreferences", prefs);
  return Ok();
}

int PdfEditor::SetAnnotationInfo(const AnnotationStyle& style) {
  if (NeedDocument() != kOk) return kFailed;
  annotationStyle_ = style;
  return Ok();
}

// Records wishes that Write carries out. A flag once set stays set, as passing false later does
// not clear it.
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
    // -1 means up to the last page: with 5 source pages and firstPage 3, pages 3 to 5 are copied.
    // An empty source fails the next test, because lastPage becomes 0.
    if (lastPage == -1) lastPage = count;
    if (lastPage > count || lastPage < firstPage)
      return Fail("the source has no pages " + std::to_string(firstPage) + " to " + std::to_string(lastPage));
    QPDFPageDocumentHelper dh(*impl_->qpdf);
    // This list is taken before anything is added, so insertBefore keeps referring to the page the
    // caller counted.
    auto pages = dh.getAllPages();
    if (insertBefore != -1 && (insertBefore < 1 || insertBefore > static_cast<int>(pages.size()))) {
      return Fail("no page " + std::to_string(insertBefore) + " to insert before");
    }
    for (int i = firstPage; i <= lastPage; ++i) {
      QPDFPageObjectHelper page = sourcePages[static_cast<std::size_t>(i - 1)];
      if (insertBefore == -1) {
        dh.addPage(page, false);
      } else {
        // Each page goes directly before the same original page, which preserves the source order:
        // A and then B before P gives A, B, P.
        dh.addPageAt(page, true, pages[static_cast<std::size_t>(insertBefore - 1)]);
      }
    }
    // The source's own sources are kept too, because its pages may hold streams that came from
    // them and have not been read yet.
    impl_->sources.push_back(source.impl_->qpdf);
    for (auto& s : source.impl_->sources) impl_->sources.push_back(s);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot copy the pages: ") + e.what());
  }
  return Ok();
}

// Checks and records the settings, which take effect in Write. A refused call leaves the earlier
// settings unchanged.
int PdfEditor::Encrypt(int kind, int, int permissions, std::string_view ownerPassword,
                       std::string_view userPassword) {
  if (NeedDocument() != kOk) return kFailed;
  if (kind == kNoEncryption) return Ok();
  // Kind 1 asked for RC4, which protects nothing today: it is written as AES-256.
  if (kind == kLegacyRc4) kind = kAes256;
  if (kind != kAes128 && kind != kAes256)
    return Fail("encryption kind " + std::to_string(kind) + " is not offered (AES only)");
  // SignWith makes the opposite check, so the two cannot be combined in either order.
  if (impl_->sigDict.isInitialized()) return Fail("a signed document is not encrypted");
  // Longer passwords are refused with a message, so that no password is silently cut to the length
  // the scheme can use.
  const std::size_t limit = kind == kAes256 ? 127 : 32;
  if (ownerPassword.size() > limit || userPassword.size() > limit) {
    return Fail("a password is longer than " + std::to_string(limit) +
                " bytes, the most this encryption takes");
  }
  impl_->encryptKind = kind;
  impl_->permissions = permissions;
  // The old passwords are wiped before assign, which may move to a new buffer and release the old
  // one with its contents intact.
  Wipe(impl_->ownerPassword.value);
  Wipe(impl_->userPassword.value);
  impl_->ownerPassword.value.assign(ownerPassword);
  impl_->userPassword.value.assign(userPassword);
  return Ok();
}

// Draws the pages of another file on top of this document's pages, turning each overlay page into
// a form XObject. An empty password counts as none given.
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
    // With at least as many overlay pages as document pages there is nothing to repeat, so the
    // patterns all come to one page each.
    if (m >= n) pattern = 0;
    const std::size_t entries = pattern == 0 ? std::min(n, m) : n;
    std::vector<QOH> forms(m);
    for (std::size_t i = 0; i < entries; ++i) {
      // With 5 pages and 2 overlay pages, pattern 0 covers pages 1 and 2 alone, pattern 1 uses
      // overlay pages 1, 2, 2, 2, 2 and pattern 2 uses 1, 2, 1, 2, 1.
      const std::size_t o = i < m ? i : (pattern == 1 ? m - 1 : i % m);
      // Each overlay page is copied once, on first use, and the same form is shared by the pages
      // that repeat it.
      if (!forms[o].isInitialized()) forms[o] = q.copyForeignObject(overlayPages[o].getFormXObjectForPage());
      QPDFPageObjectHelper page = pages[i];
      // The true argument gives this page its own copy of a resource dictionary that is inherited
      // or shared, so the new entry does not appear on other pages.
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
      // The form is fitted to the media box, and the last two arguments allow it to be shrunk or
      // enlarged for that.
      const std::string content =
          page.placeFormXObject(forms[o], name, page.getMediaBox().getArrayAsRectangle(), true, true, true);
      // The q put before the page's content pairs with the first Q after it. Without them a
      // transformation left by the page would also move the overlay.
      page.addPageContents(q.newStream("q\n"), true);
      page.addPageContents(q.newStream("\nQ\nq\n" + content + "\nQ\n"), false);
    }
    // The local editor goes away on return, but its streams are read when this document is
    // written, so its QPDF must be kept.
    impl_->sources.push_back(overlay.impl_->qpdf);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot overlay ") + overlayFile + ": " + e.what());
  }
  return Ok();
}

// --- signing ---

int PdfEditor::SignWithCertificate(const fs::path& certificateFile, const fs::path& keyFile,
                                   std::string_view keyPassword, const SignaturePlacement& placement) {
  // Tested before any key material is read, and also for SignWith, which uses impl_ without a test
  // of its own.
  if (NeedDocument() != kOk) return kFailed;
  std::string certBytes, error;
  // The private key and its password are held in Secret and wiped on return. The certificate is
  // public, so a plain string will do. Each file may have up to 1 MiB.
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
  // A PFX file can carry the private key along with the certificate, so its whole content is
  // treated as secret.
  Secret bytes;
  std::string error;
  if (!ReadWholeFile(pfxFile, bytes.value, error, 1024 * 1024)) return Fail(error);
  Secret pw;
  pw.value.assign(pfxPassword);
  auto key = signing::ReadPfxKey(bytes.value, pw.value, pfxFile.string(), error);
  if (!key) return Fail(error);
  return SignWith(std::move(*key), placement);
}

// Prepares a signature without computing it: adds the signature dictionary, its field and an
// optional picture, then keeps the key for Write. The callers have already checked that a document
// is open.
int PdfEditor::SignWith(signing::SigningKey&& key, const SignaturePlacement& placement) {
  if (impl_->encryptKind != kNoEncryption) return Fail("an encrypted document is not signed");
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (pages.empty()) return Fail("the document has no pages to sign");
    // Page -1 means the last page. Other numbers count from 1.
    const int pageNo = placement.page == -1 ? static_cast<int>(pages.size()) : placement.page;
    if (pageNo < 1 || pageNo > static_cast<int>(pages.size())) {
      return Fail("no page " + std::to_string(placement.page) + " to sign on");
    }
    // A second signing request replaces the pending one. The page and encryption checks come
    // earlier, so a request they refuse leaves the pending key in place.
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
    // The real offsets are unknown until the file has been laid out, so placeholders hold their
    // place, and /Contents below reserves room for the signature in the same way.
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
    // The corners may arrive in either order: left 200 and right 50 give l = 50 and r = 200. /Rect
    // is then written from lower left to upper right.
    const double l = std::min(placement.left, placement.right), r = std::max(placement.left, placement.right);
    const double b = std::min(placement.top, placement.bottom), t = std::max(placement.top, placement.bottom);
    QOH widget = q.makeIndirectObject(QOH::newDictionary());
    widget.replaceKey("/Type", QOH::newName("/Annot"));
    widget.replaceKey("/Subtype", QOH::newName("/Widget"));
    widget.replaceKey("/FT", QOH::newName("/Sig"));
    // The counter gives each signature field prepared in this open document a different name,
    // starting with Signature1.
    widget.replaceKey("/T", QOH::newUnicodeString("Signature" + std::to_string(++impl_->resourceCounter)));
    widget.replaceKey("/F", QOH::newInteger(132));  // print, locked
    widget.replaceKey("/Rect", QOH::newArray(QOH::Rectangle(l, b, r, t)));
    widget.replaceKey("/V", sig);
    widget.replaceKey("/P", page);
    // A rectangle without area, or no image, leaves the field without an appearance: the signature
    // is still made, but nothing is drawn for it.
    if (r > l && t > b && !placement.imageFile.empty()) {
      std::string data, error;
      if (!ReadWholeFile(placement.imageFile, data, error)) return Fail(error);
      QImage image;
      if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) {
        return Fail("cannot read the image " + placement.imageFile);
      }
      // Converted to three bytes per pixel to match the /DeviceRGB and 8-bit entries below.
      // Transparency is lost.
      image = image.convertToFormat(QImage::Format_RGB888);
      std::string raw;
      raw.reserve(static_cast<std::size_t>(image.width() * image.height() * 3));
      // Copied row by row because QImage pads its rows to multiples of 4 bytes, while PDF expects
      // them packed: 5 pixels take 15 bytes but occupy 16.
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
      // An image is drawn in a 1 by 1 square, so the matrix scales it to the rectangle: 150 by 40
      // points gives "150 0 0 40 0 0 cm". The picture is stretched if its proportions differ.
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
    // The same object goes into the page's annotations, where it is displayed, and into the form's
    // /Fields below, where readers look for signature fields.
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
    // 3 is 1 (signatures exist) plus 2 (the file should be changed only by appending, as rewriting
    // it would break the signature).
    acro.replaceKey("/SigFlags", QOH::newInteger(3));
    // Set last, because an initialised sigDict is what tells Write and Encrypt that a signature is
    // pending. An exception further up therefore leaves none pending.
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
  // Flushed before the test, so that an error such as a full disk shows up here and not unnoticed
  // in the destructor.
  out.flush();
  if (!out) return "cannot write the signed file " + file;
  return {};
}

}  // namespace

// Writes the document under its own name or a given one. On failure the document stays open with
// its settings, so the call can be repeated.
int PdfEditor::Write(bool useOwnName, const std::string& name, bool keepOpen) {
  if (NeedDocument() != kOk) return kFailed;
  const std::string target = useOwnName ? fileName_ : name;
  if (target.empty()) return Fail("no file name to write the document to");
  std::string error;
  // The target is not touched until the final rename. That matters when it is the very file the
  // document was read from, since qpdf still fetches data from it while writing.
  const std::string temp = MakeTemp(target, error);
  if (temp.empty()) return Fail(error);
  Impl& d = *impl_;
  try {
    // Named destinations can sit in the catalog's own /Dests or in the /Names tree, so both are
    // removed. This changes the open document and remains so with keepOpen.
    if (d.removeNamedDests) {
      QOH root = d.qpdf->getRoot();
      root.removeKey("/Dests");
      QOH names = root.getKey("/Names");
      if (names.isDictionary()) names.removeKey("/Dests");
    }
    QPDFWriter w(*d.qpdf, temp.c_str());
    w.setCompressStreams(true);
    const bool signing = d.sigDict.isInitialized();
    // Object streams would compress the signature dictionary along with other objects, and its
    // placeholders could then not be filled in directly in the file's bytes.
    w.setObjectStreamMode(d.objectStreams && !signing ? qpdf_o_generate : qpdf_o_disable);
    if (!d.minVersion.empty()) w.setMinimumPDFVersion(d.minVersion);
    if (d.encryptKind != kNoEncryption) {
      const int p = d.permissions;
      // Permissions of 0 mean no restrictions. With any bit set, just the named rights are
      // granted: kAllowCopy alone allows copying and forbids printing.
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
        // Reached for kAes128 alone, as Encrypt stores no other kind besides kAes256. The final
        // true selects AES where this revision could also use RC4.
        w.setR4EncryptionParametersInsecure(d.userPassword.value.c_str(), d.ownerPassword.value.c_str(),
                                            allow(kAllowAccessibility), allow(kAllowCopy),
                                            allow(kAllowAssemble), allow(kAllowAnnotate),
                                            allow(kAllowFillForms), allow(kAllowModify), print, true, true);
      }
    } else {
      // qpdf would otherwise carry over the encryption of the file that was read, so without a
      // call to Encrypt the output is written unencrypted.
      w.setPreserveEncryption(false);
    }
    w.write();
    // Signing needs the finished bytes, so it follows write(), and it comes before the rename so
    // that an unsigned file does not appear under the target name. The throw shares the clean-up
    // below.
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
  // Within one file system the rename replaces the target in one step, so other programs see
  // either the old file or the complete new one.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail("cannot write " + target + ": " + ec.message());
  }
  // The key is dropped as soon as the signed file is in place. A failed Write returns earlier and
  // keeps it for another attempt.
  if (d.sigDict.isInitialized()) d.DropSignature();
  if (!keepOpen) {
    // This destroys the Impl that d refers to, so d must not be used from here on.
    ReleaseDocument();
    fileName_ = target;
  }
  return Ok();
}

}  // namespace plr::in::pdf
