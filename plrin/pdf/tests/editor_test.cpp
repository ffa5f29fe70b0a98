// PdfEditor and PdfMergeList over libqpdf, checked with qpdf, pdfinfo, pdftotext and pdfsig.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <fstream>

#include "plrin/pdf/paper.h"
#include "plrin/pdf/pdf_editor.h"
#include "plrin/pdf/pdf_writer.h"
#include "plrin/pdf/tests/pdf_test_support.h"

namespace plr::in::pdf {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// A PDF of `pages` letter pages, each saying "<label> page n".
fs::path MakePdf(const TempFolder& dir, const std::string& name, int pages, const std::string& label) {
  // The application object has to exist before a page is drawn, because the writer's fonts depend
  // on it; every test that builds a PDF through MakePdf gets it here.
  test::EnsureApp();
  PdfWriter writer(dir.path());
  // EXPECT and not ASSERT throughout this helper: the fatal form of a googletest check can be used
  // only in a function returning void, and this one returns the path.
  EXPECT_EQ(writer.NewDocument(), kOk);
  for (int i = 1; i <= pages; ++i) {
    writer.AddPage(0, kUnitsPoints, 612, 792, 0, 0);
    // The picture is measured in thousandths of an inch: 8500 x 11000 is 8.5 x 11 inches, and at
    // 72 points to the inch that is 612 x 792, so it fills the page without a change of scale.
    writer.PlacePicture(test::MakePage(8500, 11000, {label + " page " + std::to_string(i)}), 0, 0, 612, 792);
  }
  const fs::path out = dir / name;
  // The document was started without a name of its own, so the target is given here, with false
  // for useOwnName.
  EXPECT_EQ(writer.Write(false, out.string()), kOk) << writer.LastMessage();
  return out;
}

// Dumps the objects of a PDF as qpdf's JSON text, which the tests search for dictionary entries
// written as "/Key": value. The password option is added only when there is a password.
std::string Json(const fs::path& pdf, const std::string& password = {}) {
  std::vector<std::string> args{"--json=2", "--json-key=qpdf"};
  if (!password.empty()) args.push_back("--password=" + password);
  args.push_back(pdf.string());
  return test::RunTool("qpdf", args).out;
}

// Goes through the list's whole cycle: Start opens it, Add collects files, Merge writes them in
// the order added, and Finish closes it with or without deleting the sources.
TEST(PdfMergeList, MergesInOrderWithABookmarkPerFile) {
  TempFolder dir;
  const auto a = MakePdf(dir, "a.pdf", 2, "Alpha");
  const auto b = MakePdf(dir, "b.pdf", 3, "Beta");
  const auto c = MakePdf(dir, "c.pdf", 1, "Gamma");
  PdfMergeList list;
  EXPECT_EQ(list.Add(a), kFailed);  // not started
  list.Start(true);
  // A refused file leaves no entry behind: the count below is 3 after this failure and three good
  // calls.
  EXPECT_EQ(list.Add(dir / "missing.pdf"), kFailed);
  ASSERT_EQ(list.Add(a, {}, true, "Alpha"), kOk);
  ASSERT_EQ(list.Add(b, {}, true, "Beta"), kOk);
  ASSERT_EQ(list.Add(c, {}, true, "Gamma"), kOk);
  EXPECT_EQ(list.Count(), 3);
  const fs::path out = dir / "merged.pdf";
  ASSERT_EQ(list.Merge(out), kOk) << list.LastMessage();
  // The sources have 2, 3 and 1 pages, 6 together, so Alpha starts at page 1, Beta at 2 + 1 = 3
  // and Gamma at 2 + 3 + 1 = 6. The text checks and the bookmark targets below rest on these
  // numbers.
  EXPECT_EQ(test::PdfPages(out), 6);
  EXPECT_NE(test::PdfText(out, 3).find("Beta page 1"), std::string::npos);
  EXPECT_NE(test::PdfText(out, 6).find("Gamma page 1"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out));
  const std::string outlines = test::QpdfJson(out, {"outlines"});
  for (const char* expect :
       {"\"title\": \"Alpha\"", "\"title\": \"Beta\"", "\"title\": \"Gamma\"", "\"destpageposfrom1\": 1",
        "\"destpageposfrom1\": 3", "\"destpageposfrom1\": 6"}) {
    EXPECT_NE(outlines.find(expect), std::string::npos) << expect << "\n" << outlines;
  }
  // With false the source files stay on disk; the second round below passes true, and its source
  // is deleted. That round never calls Merge, so having been added is enough for a file to be
  // removed.
  list.Finish(false);
  EXPECT_TRUE(fs::exists(a));
  list.Start(false);
  list.Add(a);
  list.Finish(true);
  EXPECT_FALSE(fs::exists(a));
}

// Follows the order an editor needs: Init once, ReadDocument, the settings, then Write. What was
// set is read back from the written file with pdfinfo and qpdf, not from the editor.
TEST(PdfEditor, DocumentInformationVersionAndViewerSettings) {
  TempFolder dir;
  const auto src = MakePdf(dir, "src.pdf", 2, "Doc");
  PdfEditor e;
  ASSERT_EQ(e.Init(), kOk);
  EXPECT_EQ(e.Init(), kFailed);
  ASSERT_EQ(e.ReadDocument(false, src.string()), kOk) << e.LastMessage();
  EXPECT_EQ(e.PageCount(), 2);
  e.SetTitle("Stock Status Report");
  // The umlaut lies outside ASCII, so this value also shows that text strings keep their
  // characters on the way into the file and back out through pdfinfo.
  e.SetAuthor("Müller & Co");
  e.SetSubject("Inventory");
  e.SetKeywords("stock, status");
  e.SetCreator("plrin");
  // The version is given as two hexadecimal digits, major then minor: 0x17 is written as 1.7. A
  // value such as 3 is refused, and the version set before it stands.
  ASSERT_EQ(e.SetSpecVersion(0x17), kOk);
  EXPECT_EQ(e.SetSpecVersion(3), kFailed);
  ASSERT_EQ(e.SetPageLayout(3), kOk);
  ASSERT_EQ(e.SetPageMode(2), kOk);
  // The flags are bits of one number, here 1 + 8 + 32 = 41, and come out as the three true entries
  // looked for below.
  ASSERT_EQ(e.SetViewerPreferences(1 | 8 | 32), kOk);
  const fs::path out = dir / "info.pdf";
  ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();
  EXPECT_EQ(test::PdfInfoField(out, "Title"), "Stock Status Report");
  EXPECT_EQ(test::PdfInfoField(out, "Author"), "Müller & Co");
  EXPECT_EQ(test::PdfInfoField(out, "Keywords"), "stock, status");
  EXPECT_EQ(test::PdfInfoField(out, "PDF version"), "1.7");
  const std::string json = Json(out);
  for (const char* expect :
       {"\"/PageLayout\": \"/TwoColumnLeft\"", "\"/PageMode\": \"/UseOutlines\"", "\"/HideToolbar\": true",
        "\"/FitWindow\": true", "\"/DisplayDocTitle\": true"}) {
    EXPECT_NE(json.find(expect), std::string::npos) << expect;
  }
  // A flag that was not asked for is left out of the file altogether, not written as false.
  EXPECT_EQ(json.find("/HideMenubar"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out));
}

// A small input whose page tree claims a great many pages (each level repeats the one below) is
// refused before its pages are listed, with the reason; a file above the size limit is refused unread.
TEST(PdfEditor, AnInputClaimingTooManyPagesIsRefused) {
  TempFolder dir;
  // Lists the same object 60 times as a child. With three levels of this, the one page object
  // counts 60 x 60 x 60 = 216000 times, while the file holds only five objects.
  auto kids = [](int object) {
    std::string out;
    for (int i = 0; i < 60; ++i) out += std::to_string(object) + " 0 R ";
    return out;
  };
  const fs::path bomb = dir / "bomb.pdf";
  // The stream is a temporary, so it is closed and its bytes are on disk at the end of this
  // statement, before the editor reads the file. The text has no cross-reference table; libqpdf
  // finds the objects by scanning, so the read gets as far as the page tree.
  std::ofstream(bomb, std::ios::binary)
      << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      << "2 0 obj << /Type /Pages /Kids [" << kids(3) << "] /Count 216000 >> endobj\n"
      << "3 0 obj << /Type /Pages /Kids [" << kids(4) << "] /Count 3600 >> endobj\n"
      << "4 0 obj << /Type /Pages /Kids [" << kids(5) << "] /Count 60 >> endobj\n"
      << "5 0 obj << /Type /Page /MediaBox [0 0 612 792] >> endobj\n"
      << "trailer << /Root 1 0 R >>\n%%EOF\n";
  PdfEditor e;
  ASSERT_EQ(e.Init(), kOk);
  EXPECT_EQ(e.ReadDocument(false, bomb.string()), kFailed);
  // The whole message is compared, so a refusal for another reason, such as a damaged file, would
  // not pass.
  EXPECT_EQ(e.LastMessage(), "cannot read " + bomb.string() + ": it has more than 20000 pages");
  // A refused document does not use up the editor: the same one reads an ordinary file next,
  // without a new Init.
  const auto ordinary = MakePdf(dir, "two.pdf", 2, "Doc");
  ASSERT_EQ(e.ReadDocument(false, ordinary.string()), kOk) << e.LastMessage();
  EXPECT_EQ(e.PageCount(), 2);
}

// Uses two editors, one holding the document and one the source of the pages. After the insertion
// the order is Body 1, Extra 1, Extra 2, Body 2 to Body 5, which is why page 2 and page 4 are the
// ones looked at.
TEST(PdfEditor, InsertPagesAndOverlay) {
  TempFolder dir;
  const auto five = MakePdf(dir, "five.pdf", 5, "Body");
  const auto two = MakePdf(dir, "two.pdf", 2, "Extra");
  const auto stamp = MakePdf(dir, "stamp.pdf", 1, "OVERLAYSTAMP");
  PdfEditor e, s;
  e.Init();
  s.Init();
  ASSERT_EQ(e.ReadDocument(false, five.string()), kOk);
  ASSERT_EQ(s.ReadDocument(false, two.string()), kOk);
  EXPECT_EQ(e.InsertPagesFrom(s, -1, 0, -1), kFailed);  // pages count from 1
  EXPECT_EQ(e.InsertPagesFrom(s, -1, 1, 3), kFailed);   // beyond the source
  // The pages go in before page 2, from source page 1 to the last one (-1). The two refused calls
  // above added nothing, so the count becomes 5 + 2 = 7.
  ASSERT_EQ(e.InsertPagesFrom(s, 2, 1, -1), kOk) << e.LastMessage();
  s.ReleaseDocument();  // the copied pages do not depend on the source editor
  EXPECT_EQ(e.PageCount(), 7);
  ASSERT_EQ(e.Overlay(stamp.string(), {}, 1, 0), kOk) << e.LastMessage();
  const fs::path out = dir / "inserted.pdf";
  ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();
  EXPECT_NE(test::PdfText(out, 2).find("Extra page 1"), std::string::npos);
  EXPECT_NE(test::PdfText(out, 4).find("Body page 2"), std::string::npos);
  // The overlay was applied after the insertion, so the two inserted pages must carry the stamp
  // like the five others.
  for (int p = 1; p <= 7; ++p) EXPECT_NE(test::PdfText(out, p).find("OVERLAYSTAMP"), std::string::npos) << p;
  EXPECT_TRUE(test::QpdfCheck(out));

  // The same overlay with 0 in place of 1 as the third argument marks the first page only: page 1
  // has the stamp and page 2 does not.
  PdfEditor first;
  first.Init();
  first.ReadDocument(false, five.string());
  ASSERT_EQ(first.Overlay(stamp.string(), {}, 0, 0), kOk);
  first.Write(false, (dir / "first.pdf").string());
  EXPECT_NE(test::PdfText(dir / "first.pdf", 1).find("OVERLAYSTAMP"), std::string::npos);
  EXPECT_EQ(test::PdfText(dir / "first.pdf", 2).find("OVERLAYSTAMP"), std::string::npos);
}

TEST(PdfEditor, EncryptionIsAesAndNeedsThePassword) {
  TempFolder dir;
  const auto src = MakePdf(dir, "plain.pdf", 1, "Secret");
  PdfEditor e;
  e.Init();
  ASSERT_EQ(e.ReadDocument(false, src.string()), kOk);
  // An unknown encryption type is refused. None of the three refused calls here spoils the editor,
  // which takes a valid request right after them.
  EXPECT_EQ(e.Encrypt(7, 40, 0, "owner", "user"), kFailed);
  // One byte above the limit of 127. A password cut to fit would lock the file with something
  // other than what the user typed, so the call has to fail instead.
  EXPECT_EQ(e.Encrypt(kAes256, 256, 0, std::string(128, 'o'), "user"), kFailed);  // too long, not cut
  EXPECT_NE(e.LastMessage().find("longer than 127"), std::string::npos);
  // The older standard encryption schemes take passwords of at most 32 bytes, so 33 is one too
  // many here, though AES-256 would take it.
  EXPECT_EQ(e.Encrypt(kAes128, 40, 0, "owner", std::string(33, 'u')), kFailed);
  ASSERT_EQ(e.Encrypt(kLegacyRc4, 40, kAllowPrint, "owner-pw", "user-pw"),
            kOk);  // RC4 asked: AES-256 written
  const fs::path out = dir / "locked.pdf";
  ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();

  // The helper answers -1 when the tool cannot open the file, so no password and a wrong one look
  // the same here.
  EXPECT_EQ(test::PdfPages(out), -1);  // no password
  EXPECT_EQ(test::PdfPages(out, "wrong"), -1);
  EXPECT_EQ(test::PdfPages(out, "user-pw"), 1);
  EXPECT_NE(test::PdfText(out, 0, "user-pw").find("Secret page 1"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out, "owner-pw"));
  const auto shown = test::RunTool("qpdf", {"--show-encryption", "--password=user-pw", out.string()});
  // Revision 6 with AESv3 is how a PDF names AES-256, so these two checks prove that neither the
  // method nor the 40-bit key length asked for reached the file.
  EXPECT_NE(shown.out.find("R = 6"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("AESv3"), std::string::npos) << shown.out;
  // Only printing was allowed in the call, so text extraction has to be listed as forbidden.
  EXPECT_NE(shown.out.find("extract for any purpose: not allowed"), std::string::npos) << shown.out;

  // One editor tries a wrong password, none, and then the owner's. The first two must fail without
  // keeping the third from opening the document.
  PdfEditor reader;
  reader.Init();
  EXPECT_EQ(reader.ReadDocument(false, out.string(), "wrong", false), kFailed);
  EXPECT_EQ(reader.ReadDocument(false, out.string()), kFailed);
  EXPECT_EQ(reader.ReadDocument(false, out.string(), "owner-pw", false), kOk) << reader.LastMessage();
  EXPECT_EQ(reader.PageCount(), 1);
}

// Gives each test a fresh signer: a key, a self-signed certificate for it, and both packed into
// one PKCS#12 file behind a password. A fatal failure in SetUp keeps the test body from running,
// so a missing openssl shows up as itself and not as a signing error.
class Signing : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = dir_ / "cert.pem";
    key_ = dir_ / "key.pem";
    pfx_ = dir_ / "signer.p12";
    // The certificate is valid for two days from now, and -nodes leaves the key file unencrypted,
    // so it can be read without a password.
    auto r =
        test::RunTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-keyout", key_.string(), "-out",
                                  cert_.string(), "-days", "2", "-nodes", "-subj", "/CN=Plrin Test Signer"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    r = test::RunTool("openssl", {"pkcs12", "-export", "-in", cert_.string(), "-inkey", key_.string(), "-out",
                                  pfx_.string(), "-passout", "pass:p12-secret"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
  }
  // The whole output is returned and the exit code ignored. No trusted authority stands behind a
  // self-signed certificate, so the tests look at the line about the signature and not at the one
  // about the certificate.
  static std::string Verify(const fs::path& pdf) { return test::RunTool("pdfsig", {pdf.string()}).out; }
  TempFolder dir_;
  fs::path cert_, key_, pfx_;
};

// Signs the same source once with separate certificate and key files and once with the PKCS#12
// file, each in an editor of its own, then checks the size limit on signer files.
TEST_F(Signing, CertificateAndPkcs12SignaturesVerify) {
  const auto src = MakePdf(dir_, "src.pdf", 2, "Signed");
  SignaturePlacement where;
  where.reason = "Approved";
  where.location = "Warehouse";
  {
    PdfEditor e;
    e.Init();
    ASSERT_EQ(e.ReadDocument(false, src.string()), kOk);
    ASSERT_EQ(e.SignWithCertificate(cert_, key_, {}, where), kOk) << e.LastMessage();
    EXPECT_EQ(e.Encrypt(kAes256, 256, 0, "o", "u"), kFailed);  // not both
    const fs::path out = dir_ / "signed-cert.pdf";
    ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();
    const std::string v = Verify(out);
    EXPECT_NE(v.find("Signature Validation: Signature is Valid."), std::string::npos) << v;
    EXPECT_NE(v.find("Plrin Test Signer"), std::string::npos) << v;
    EXPECT_TRUE(test::QpdfCheck(out));
  }
  {
    PdfEditor e;
    e.Init();
    ASSERT_EQ(e.ReadDocument(false, src.string()), kOk);
    // The wrong password is reported by this call and not put off until Write, and the editor can
    // still sign with the right one afterwards.
    EXPECT_EQ(e.SignWithPfx(pfx_, "wrong", where), kFailed);
    where.page = 1;
    where.left = 400;
    where.bottom = 40;
    where.right = 560;
    where.top = 90;
    // The rectangle is 560 - 400 = 160 points wide and 90 - 40 = 50 high on page 1. Its bottom is
    // the smaller number, as PDF coordinates grow upwards.
    ASSERT_EQ(e.SignWithPfx(pfx_, "p12-secret", where), kOk) << e.LastMessage();
    const fs::path out = dir_ / "signed-p12.pdf";
    ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();
    const std::string v = Verify(out);
    EXPECT_NE(v.find("Signature Validation: Signature is Valid."), std::string::npos) << v;
  }
  // Files read into memory have a limit.
  std::ofstream(dir_ / "huge.p12", std::ios::binary) << std::string(2 * 1024 * 1024, 'x');
  // The 2 MiB file is far below the 64 MiB of kMaxReadBytes, so signer files have a tighter limit.
  // As its content is no PKCS#12 data either, the message is checked to tell the size refusal from
  // a parse error.
  PdfEditor e;
  e.Init();
  e.ReadDocument(false, src.string());
  EXPECT_EQ(e.SignWithPfx(dir_ / "huge.p12", "x", where), kFailed);
  EXPECT_NE(e.LastMessage().find("too large"), std::string::npos) << e.LastMessage();
}

TEST(PdfEditor, WatermarksBookmarksAndAnnotations) {
  TempFolder dir;
  const auto src = MakePdf(dir, "src.pdf", 3, "Report");
  // The length is passed because of the NUL after "U3D": without it the string would end after 3
  // bytes, and the 19-byte comparison at the end would prove little.
  std::ofstream(dir / "model.u3d", std::ios::binary) << std::string("U3D\0raw model bytes", 19);
  PdfEditor e;
  e.Init();
  ASSERT_EQ(e.ReadDocument(false, src.string()), kOk);
  Watermark text;
  text.nameText = "CONFIDENTIAL";
  text.fontName = "5";
  text.angle = 0;
  text.opacity = 128;
  ASSERT_EQ(e.AddTextWatermark(text), kOk) << e.LastMessage();
  // Copied from the first watermark, so the two differ only in their text and placement.
  Watermark one = text;
  one.nameText = "LASTONLY";
  one.placeType = kPlaceOnePage;
  // For a watermark on one page, -1 stands for the last page, here page 3 of 3.
  ASSERT_EQ(e.AddTextWatermark(one, -1), kOk);
  // Three cases in one list: a top entry, an entry one level below it, and one that never gets a
  // page number. The call succeeds with all three, but the last is left out of the outlines.
  std::vector<Bookmark> marks(3);
  marks[0].title = "Section";
  marks[0].pageNumber = 1;
  marks[1].title = "Child";
  marks[1].treeLevel = 2;
  marks[1].pageNumber = 2;
  marks[2].title = "Unplaced";
  ASSERT_EQ(e.SetBookmarks(marks), kOk) << e.LastMessage();
  AnnotationStyle style;
  // The rectangle is given as left, top, right, bottom in points from the bottom of the page, so
  // the second number is the larger: 700 above 680.
  ASSERT_EQ(e.AddTextAnnotation(1, 100, 700, 120, 680, style, "Note", "Check counts", 0), kOk);
  ASSERT_EQ(e.AddLink(1, 100, 600, 200, 580, style, "https://example.com/stock"), kOk);
  ASSERT_EQ(e.AddLineAnnotation(2, 50, 500, 300, 480, style, "Line", "", 50, 490, 300, 490, 0, 5, -1), kOk);
  ASSERT_EQ(e.AddGotoAction(2, 50, 400, 150, 380, style, 3, 2, 0, 0, 0, 0), kOk);
  ASSERT_EQ(e.AddLaunchAction(3, 50, 300, 150, 280, style, "notes.txt", "", 0), kOk);
  Annotation model;
  model.file3D = (dir / "model.u3d").string();
  ASSERT_EQ(e.Add3DAnnotation(3, 100, 200, 300, 50, style, model), kOk) << e.LastMessage();
  // The picture is 40 pixels wide, which is how it is recognised in the output below whatever size
  // it is drawn at.
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString((dir / "logo.png").string())));
  Watermark image;
  image.type = 1;
  image.nameText = (dir / "logo.png").string();
  image.imageWidth = 200;
  image.imageHeight = 200;
  image.placeType = 2;  // even pages
  ASSERT_EQ(e.AddImageWatermark(image), kOk) << e.LastMessage();
  // The refused image must leave no trace: the output is later checked to hold exactly one image.
  image.nameText = (dir / "missing.png").string();
  EXPECT_EQ(e.AddImageWatermark(image), kFailed);
  // Page numbers are checked when the annotation is added: there is no page 9 to put the link on,
  // and below it no page 7 for the action to go to, in a document of 3 pages.
  EXPECT_EQ(e.AddLink(9, 0, 0, 1, 1, style, "x"), kFailed);
  EXPECT_EQ(e.AddGotoAction(1, 0, 0, 1, 1, style, 7, 2, 0, 0, 0, 0), kFailed);
  const fs::path out = dir / "decorated.pdf";
  ASSERT_EQ(e.Write(false, out.string()), kOk) << e.LastMessage();
  EXPECT_TRUE(test::QpdfCheck(out));
  // Compared without blanks: pdftotext may space out large letters.
  auto flat = [&](int page) {
    std::string t = test::PdfText(out, page);
    // The argument is taken as unsigned char because std::isspace is undefined for negative
    // values, which the bytes of non-ASCII text can be as plain char.
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }), t.end());
    return t;
  };
  for (int p = 1; p <= 3; ++p) EXPECT_NE(flat(p).find("CONFIDENTIAL"), std::string::npos) << p;
  EXPECT_EQ(flat(1).find("LASTONLY"), std::string::npos);
  EXPECT_NE(flat(3).find("LASTONLY"), std::string::npos);
  const std::string outlines = test::QpdfJson(out, {"outlines"});
  EXPECT_NE(outlines.find("\"Child\""), std::string::npos);
  EXPECT_EQ(outlines.find("Unplaced"), std::string::npos);
  // Stream contents are included and their general filters, such as Flate, undone first, so the
  // bytes of the 3D model appear in the JSON as the base64 of what was put in.
  const std::string json = test::RunTool("qpdf", {"--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                                  "--decode-level=generalized", out.string()})
                               .out;
  // In this JSON form names keep their slash and text strings carry the prefix "u:", which is why
  // the address is searched for with it.
  for (const char* expect :
       {"\"/Subtype\": \"/Text\"", "\"/URI\": \"u:https://example.com/stock\"", "\"/Subtype\": \"/Line\"",
        "\"/S\": \"/GoTo\"", "\"/S\": \"/Launch\"", "\"/Subtype\": \"/3D\"", "\"/Subtype\": \"/U3D\""}) {
    EXPECT_NE(json.find(expect), std::string::npos) << expect;
  }
  EXPECT_EQ(test::Count(json, "\"/Subtype\": \"/Image\""), 1);  // one image, on page 2
  EXPECT_NE(json.find("\"/Width\": 40"), std::string::npos);
  // The 3D stream is embedded byte for byte.
  const std::string b64 = QByteArray("U3D\0raw model bytes", 19).toBase64().toStdString();
  // The 19 bytes leave one over after six groups of three, so their base64 ends in padding; a
  // match therefore also means that the stream ends where the model does.
  EXPECT_NE(json.find(b64), std::string::npos);
}

}  // namespace
}  // namespace plr::in::pdf
