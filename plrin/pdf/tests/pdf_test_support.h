// Helpers of the PDF writer tests: page files, a private folder, and the command-line PDF tools
// (pdfinfo, pdftotext, qpdf, pdfsig, openssl) run with argument lists.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"

namespace plr::in::pdf::test {

// Makes sure a QGuiApplication exists (QPdfWriter needs one).
void EnsureApp();

// A private folder removed at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Files in the folder (names), sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

// A page picture of width x height thousandths of an inch with one text run per line.
report::PagePicture MakePage(int width, int height, const std::vector<std::string>& lines,
                             int pageNumber = 1);
// Writes page files page0001.plp ... into `folder` and answers their paths.
std::vector<std::filesystem::path> WritePages(const std::filesystem::path& folder,
                                              const std::vector<report::PagePicture>& pages);

struct ToolResult {
  int exitCode = -1;
  std::string out;  // standard output and error together
};
// Runs a program with arguments (no shell); exit code -1 when it cannot start.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);

// pdfinfo's "Pages:" value, or -1.
int PdfPages(const std::filesystem::path& pdf, const std::string& password = {});
// "W x H" of page n (from 1) as pdfinfo gives it in whole points, e.g. "612 x 792".
std::string PdfPageSize(const std::filesystem::path& pdf, int page);
// A pdfinfo field ("Title", "PDF version", ...), trimmed; empty when absent.
std::string PdfInfoField(const std::filesystem::path& pdf, const std::string& field,
                         const std::string& password = {});
// The text of the file, or of page n.
std::string PdfText(const std::filesystem::path& pdf, int page = 0, const std::string& password = {});
// qpdf --check passes.
bool QpdfCheck(const std::filesystem::path& pdf, const std::string& password = {});
// qpdf --json output of the whole file.
std::string QpdfJson(const std::filesystem::path& pdf, const std::vector<std::string>& keys);
// Number of times `needle` occurs in `hay`.
int Count(const std::string& hay, const std::string& needle);

}  // namespace plr::in::pdf::test
