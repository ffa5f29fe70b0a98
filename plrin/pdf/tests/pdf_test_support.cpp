/*
 * Builds page files in throwaway folders and reads finished PDF files back through command-line
 * tools, so that tests compare plain strings and numbers. Pages go from MakePage to WritePages,
 * whose paths are given to the code under test. The PDF readers all start their tool through
 * RunTool, and the pdfinfo ones pick single lines from its output with Field. The Qt application
 * is the only state kept between tests; EnsureApp has to run before anything that draws with Qt
 * fonts.
 */
#include "plrin/pdf/tests/pdf_test_support.h"
#include "platform/report/run_folder.h"

#include <stdlib.h>

#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace plr::in::pdf::test {

namespace fs = std::filesystem;

// Qt allows one application object per process, so an existing one is kept. It holds on to argc
// and argv for its whole life, hence the statics, and it is never deleted, so later tests can
// share it.
void EnsureApp() {
  if (QGuiApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "pdf_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place and creates the folder, so the string has to be
  // writable and holds the real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "pdf-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // The directory is listed in no fixed order, so the names are sorted to make comparisons
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Each line takes 250 units from y = 500 on, so the third is at 1000. Nothing checks the page
// height: on a page 11000 high the 42nd line ends at 10950, and a 43rd would run over the edge.
report::PagePicture MakePage(int width, int height, const std::vector<std::string>& lines, int pageNumber) {
  report::PagePicture page;
  page.header.width = width;
  page.header.height = height;
  page.header.landscape = width > height;
  page.header.pageNumber = pageNumber;
  int y = 500;
  for (const auto& line : lines) {
    report::TextRun t;
    t.at = report::Rect{500, y, 6000, 200};
    t.fontName = "Arial";
    t.fontSize = 10;
    t.text = line;
    page.elements.emplace_back(t);
    y += 250;
  }
  // A rule below the last text closes the page, so even a page without lines has one element.
  report::LineElement l;
  l.x1 = 500;
  l.y1 = y;
  l.x2 = width - 500;
  l.y2 = y;
  page.elements.emplace_back(l);
  return page;
}

std::vector<fs::path> WritePages(const fs::path& folder, const std::vector<report::PagePicture>& pages) {
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    char name[32];
    // Numbers start at 1 and are padded to four digits, so names sort in page order up to 9999. A
    // second call for the same folder uses the same names again.
    std::snprintf(name, sizeof name, "page%04zu.plp", i + 1);
    files.push_back(folder / name);
    report::WritePageFile(files.back(), pages[i]);
  }
  return files;
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  QProcess p;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  // Error output is merged in, so a failing tool's message reaches the test in the same string.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(program), list);
  ToolResult r;
  // A program that does not start within 10 seconds leaves the result at its defaults: exit code
  // -1 and no output.
  if (!p.waitForStarted(10000)) return r;
  p.waitForFinished(120000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAll().toStdString();
  return r;
}

namespace {

// This is the user password option of pdfinfo and pdftotext; qpdf spells it differently, so
// QpdfCheck builds its own.
std::vector<std::string> PasswordArgs(const std::string& password) {
  if (password.empty()) return {};
  return {"-upw", password};
}

std::string Field(const std::string& out, const std::string& field) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Matches only at the start of a line and with the colon, so Page does not find the line of
    // Pages. The first match wins.
    if (line.rfind(field + ":", 0) == 0) {
      std::string v = line.substr(field.size() + 1);
      const auto a = v.find_first_not_of(' ');
      return a == std::string::npos ? std::string() : v.substr(a);
    }
  }
  return {};
}

}  // namespace

int PdfPages(const fs::path& pdf, const std::string& password) {
  const std::string v = PdfInfoField(pdf, "Pages", password);
  return v.empty() ? -1 : std::stoi(v);
}

std::string PdfPageSize(const fs::path& pdf, int page) {
  const auto r = RunTool("pdfinfo", {"-f", std::to_string(page), "-l", std::to_string(page), pdf.string()});
  // pdfinfo pads the page number to four places, so page 1 needs three more blanks and page 12
  // two. This holds up to page 999.
  std::string v = Field(r.out, "Page " +
                                   std::string(page < 10    ? "   "
                                               : page < 100 ? "  "
                                                            : " ") +
                                   std::to_string(page) + " size");
  // Cuts the unit and the paper name: "612 x 792 pts (letter)" becomes "612 x 792".
  const auto paren = v.find(" pts");
  return paren == std::string::npos ? v : v.substr(0, paren);
}

std::string PdfInfoField(const fs::path& pdf, const std::string& field, const std::string& password) {
  auto args = PasswordArgs(password);
  args.push_back(pdf.string());
  const auto r = RunTool("pdfinfo", args);
  if (r.exitCode != 0) return {};
  return Field(r.out, field);
}

std::string PdfText(const fs::path& pdf, int page, const std::string& password) {
  auto args = PasswordArgs(password);
  if (page > 0) {
    args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  }
  // The final dash sends the text to standard output, where RunTool collects it.
  args.insert(args.end(), {"-layout", pdf.string(), "-"});
  const auto r = RunTool("pdftotext", args);
  return r.exitCode == 0 ? r.out : std::string();
}

bool QpdfCheck(const fs::path& pdf, const std::string& password) {
  std::vector<std::string> args{"--check"};
  if (!password.empty()) args.push_back("--password=" + password);
  args.push_back(pdf.string());
  const auto r = RunTool("qpdf", args);
  // qpdf also ends with a code other than 0 when it has only warnings, so those fail the check
  // too.
  return r.exitCode == 0;
}

std::string QpdfJson(const fs::path& pdf, const std::vector<std::string>& keys) {
  std::vector<std::string> args{"--json=2"};
  for (const auto& k : keys) args.push_back("--json-key=" + k);
  args.push_back(pdf.string());
  return RunTool("qpdf", args).out;
}

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  // Goes on behind each match, so overlapping ones are not counted: "aa" occurs once in "aaa". The
  // needle needs at least one character, as the search advances by its length.
  for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + needle.size()))
    ++n;
  return n;
}

}  // namespace plr::in::pdf::test
