// PdfEditor and PdfMergeList: existing PDF files opened, changed and written with libqpdf.
//
// PdfEditor holds one document at a time: read it (with a password when it is encrypted), add
// pages of another editor's document, set document information and viewer settings, add
// bookmarks, watermarks, annotations and actions, overlay another file's pages, encrypt (AES only)
// or sign it, and write it. Write always replaces its target with a complete file: the file is
// written beside the target and moved in place.
//
// Passwords are taken per call, held only until the next Write or release, never logged, and
// wiped from memory when done. Encryption kinds: 2 AES-128, 3 AES-256 (kAes256, the default of
// callers); RC4 is never written: kind 1, which asked for it, gives AES-256. A password longer
// than the kind allows (32 bytes for AES-128, 127 bytes for AES-256) is an error, not cut short.
//
// Signing puts a signature field on a page and, when the document is written, a detached CMS
// signature (OpenSSL, pdf_signing.h: key material held by owning handles) over the written bytes,
// as viewers verify it. A signed document is not
// encrypted by this editor (the call that would combine them fails).
//
// Result convention as PdfWriter's: 0 success, -1 failure, LastMessage() says why. Page numbers
// count from 1; -1 is the last page (for insertion: the end). Files read whole into memory
// (images, 3D streams, certificates) are refused above kMaxReadBytes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plrin/pdf/decorations.h"
#include "plrin/pdf/pdf_writer.h"

namespace plr::in::pdf {

namespace signing {
struct SigningKey;  // pdf_signing.h
}

// Encryption kinds of PdfEditor::Encrypt.
inline constexpr int kNoEncryption = 0;
inline constexpr int kLegacyRc4 = 1;  // written as AES-256
inline constexpr int kAes128 = 2;
inline constexpr int kAes256 = 3;

// Permission bits allowed in an encrypted file (the PDF's own P bits); 0 allows everything.
inline constexpr int kAllowPrint = 1 << 2;
inline constexpr int kAllowModify = 1 << 3;
inline constexpr int kAllowCopy = 1 << 4;
inline constexpr int kAllowAnnotate = 1 << 5;
inline constexpr int kAllowFillForms = 1 << 8;
inline constexpr int kAllowAccessibility = 1 << 9;
inline constexpr int kAllowAssemble = 1 << 10;
inline constexpr int kAllowPrintHigh = 1 << 11;

// Document information entries.
inline constexpr int kInfoTitle = 0;
inline constexpr int kInfoSubject = 1;
inline constexpr int kInfoAuthor = 2;
inline constexpr int kInfoKeywords = 3;
inline constexpr int kInfoCreator = 4;

// Where and how a signature shows.
struct SignaturePlacement {
  int page = -1;                                    // from 1, -1 the last page
  double left = 0, top = 0, right = 0, bottom = 0;  // points, y from the bottom; all 0: invisible
  std::string reason;
  std::string location;
  std::string contactInfo;
  std::string imageFile;  // shown in the signature's rectangle when given
  int flags = 0;          // kept for callers; no flag changes the signature
};

class PdfEditor : public PdfDocumentBase {
 public:
  PdfEditor();
  ~PdfEditor() override;
  PdfEditor(const PdfEditor&) = delete;
  PdfEditor& operator=(const PdfEditor&) = delete;

  bool HasDocument() const override;

  // Starts an empty document (refused while one is open); `name` is its own file name.
  int Init(const std::string& name = {});
  // Drops the document, pending encryption and signature (secrets wiped).
  void ReleaseDocument();
  // Reads a file (its own name with useOwnName). An encrypted file needs its owner or user
  // password; a wrong or missing password fails.
  int ReadDocument(bool useOwnName, const std::string& name, std::string_view password = {},
                   bool passwordOmitted = true);
  // Reads a file this process wrote itself (a chunk of a generation run), without the limits of
  // size and pages put on documents from outside: the library's own output is always merged.
  int ReadOwnDocument(const std::string& name);
  // Number of pages, or -1.
  int PageCount();
  // Writes the document (to its own name with useOwnName), applying pending encryption or
  // signature. keepOpen false releases the document afterwards.
  int Write(bool useOwnName, const std::string& name, bool keepOpen = true);

  int SetDocumentInfo(int entry, const std::string& text);
  int SetTitle(const std::string& text) { return SetDocumentInfo(kInfoTitle, text); }
  int SetSubject(const std::string& text) { return SetDocumentInfo(kInfoSubject, text); }
  int SetAuthor(const std::string& text) { return SetDocumentInfo(kInfoAuthor, text); }
  int SetKeywords(const std::string& text) { return SetDocumentInfo(kInfoKeywords, text); }
  int SetCreator(const std::string& text) { return SetDocumentInfo(kInfoCreator, text); }
  // The document information entry as written (UTF-8), empty when absent.
  std::string DocumentInfo(int entry);

  // Lowest PDF version of the written file: major x 16 + minor (0x14 = 20 is 1.4, 0x17 is 1.7).
  // The file gets a higher version when its content needs it (AES-256 needs 1.7).
  int SetSpecVersion(int version, int compat = 1);
  // Page layout: 0 the viewer's default (nothing written), 1 SinglePage, 2 OneColumn,
  // 3 TwoColumnLeft, 4 TwoColumnRight, 5 TwoPageLeft, 6 TwoPageRight.
  int SetPageLayout(int layout);
  // Page mode: 0 the viewer's default, 1 UseNone, 2 UseOutlines, 3 UseThumbs, 4 FullScreen,
  // 5 UseOC, 6 UseAttachments.
  int SetPageMode(int mode);
  // Viewer preference flags: 1 HideToolbar, 2 HideMenubar, 4 HideWindowUI, 8 FitWindow,
  // 16 CenterWindow, 32 DisplayDocTitle. 0 writes none.
  int SetViewerPreferences(int flags);
  int SetAnnotationInfo(const AnnotationStyle& style);
  const AnnotationStyle& annotationInfo() const { return annotationStyle_; }

  // Optimisation when written: namedDests removes the named destinations; streams compresses
  // every stream and packs objects into object streams. Fonts are left as they are (the writer
  // already embeds subsets).
  int Optimize(bool fonts, bool namedDests, bool streams);

  // Adds pages firstPage..lastPage (lastPage -1: the last) of source's document before page
  // insertBefore of this document (-1: at the end). The source may be released afterwards.
  int InsertPagesFrom(PdfEditor& source, int insertBefore, int firstPage, int lastPage);

  // Encrypts the document when it is written. kind kAes128 or kAes256 (keyLength is then 128 or
  // 256 whatever is passed); kLegacyRc4 gives AES-256; any other kind fails. permissions: kAllow... bits, 0 =
  // everything.
  int Encrypt(int kind, int keyLength, int permissions, std::string_view ownerPassword,
              std::string_view userPassword);

  // Places the pages of another PDF over this document's pages. pattern 0: overlay page n on page
  // n up to the smaller count; 1: like 0, then the overlay's last page on every further page;
  // 2: the overlay's pages repeated from its first. An overlay with at least as many pages as the
  // document is taken as pattern 0. alignment is kept for callers (pages are centred and fitted).
  int Overlay(const std::string& overlayFile, std::string_view password, int pattern, int alignment);

  // Signs with a certificate and its private key (PEM files; keyPassword for an encrypted key).
  int SignWithCertificate(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile,
                          std::string_view keyPassword, const SignaturePlacement& placement);
  // Signs with the certificate, key and chain of a PKCS#12 (.pfx, .p12) file.
  int SignWithPfx(const std::filesystem::path& pfxFile, std::string_view pfxPassword,
                  const SignaturePlacement& placement);

  // Replaces the document's bookmarks with the list's tree. A bookmark whose level is greater
  // than the one before it becomes its child, an equal level its sibling; a bookmark whose page
  // is 0 or beyond the document is left out. An empty list changes nothing.
  int SetBookmarks(const std::vector<Bookmark>& bookmarks);

  // Watermarks on `page` (from 1; 0 = as the watermark's placement says).
  int AddTextWatermark(const Watermark& watermark, int page = 0);
  int AddImageWatermark(const Watermark& watermark, int page = 0);

  // Annotations and actions on a page (from 1, -1 the last) in the rectangle left, top, right,
  // bottom (points, y from the bottom).
  int AddTextAnnotation(int page, double left, double top, double right, double bottom,
                        const AnnotationStyle& style, const std::string& title, const std::string& text,
                        int icon);
  int AddLink(int page, double left, double top, double right, double bottom, const AnnotationStyle& style,
              const std::string& url);
  int AddLineAnnotation(int page, double left, double top, double right, double bottom,
                        const AnnotationStyle& style, const std::string& title, const std::string& text,
                        double startX, double startY, double endX, double endY, int startStyle, int endStyle,
                        int interiorColour);
  int AddLaunchAction(int page, double left, double top, double right, double bottom,
                      const AnnotationStyle& style, const std::string& file, const std::string& params,
                      int operation);
  int AddGotoAction(int page, double left, double top, double right, double bottom,
                    const AnnotationStyle& style, int targetPage, int mode, double v1, double v2, double v3,
                    double v4);
  // The 3D stream (U3D or PRC) is embedded as it is.
  int Add3DAnnotation(int page, double left, double top, double right, double bottom,
                      const AnnotationStyle& style, const Annotation& data);

 private:
  struct Impl;
  int NeedDocument();
  int SetCatalogName(const char* key, const char* what, int choice, const char* const* names, int count);
  int SignWith(signing::SigningKey&& key, const SignaturePlacement& placement);
  std::unique_ptr<Impl> impl_;
  AnnotationStyle annotationStyle_;
};

// A list of PDF files joined into one: the chunks of a generation run.
class PdfMergeList {
 public:
  PdfMergeList();
  ~PdfMergeList();
  // Empties the list and starts it; with addBookmarks each file's first page gets its bookmark.
  void Start(bool addBookmarks);
  // Adds a file (started lists only; the file must exist and open). Answers 0 or -1.
  int Add(const std::filesystem::path& file, std::string_view password = {}, bool passwordOmitted = true,
          const std::string& bookmark = {});
  // Adds a file this process has just written with a known page count (no password), without
  // opening it to count its pages.
  int AddWritten(const std::filesystem::path& file, int pageCount, const std::string& bookmark = {});
  // Joins the files in order into `output` (written complete or not at all). Answers 0 or -1.
  int Merge(const std::filesystem::path& output);
  // Joins the files in order into `editor`'s document (replacing what it held), with the
  // bookmarks; the caller finishes and writes it. Answers 0 or -1. The listed files must stay
  // until the editor has written its document.
  int MergeInto(PdfEditor& editor);
  // Ends the list; deleteFiles removes every listed file.
  void Finish(bool deleteFiles);
  int Count() const;
  // The path of file n (from 1) as listed.
  std::filesystem::path File(int n) const;
  bool started() const { return started_; }
  const std::string& LastMessage() const { return lastMessage_; }

 private:
  struct Entry;
  std::vector<Entry> entries_;
  bool started_ = false;
  bool addBookmarks_ = false;
  std::string lastMessage_;
};

// Overwrites a string's bytes with zeros (secrets, before the memory is released).
void Wipe(std::string& secret);

}  // namespace plr::in::pdf
