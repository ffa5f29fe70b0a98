// The report previewer: a window that shows a run's page files with zoom and page navigation and
// lets the user choose what happens to them: print, or one of the extra output buttons the report
// offers ("Email Report (pdf)", "Generate PDF File", "Export This Report"). The previewer only
// reports the choice; the report procedure prints, writes the PDF, mails or exports afterwards.
#pragma once

#include <QDialog>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"

class QLabel;
class QComboBox;
class QScrollArea;
class QPushButton;
class QWidget;

namespace plr::report {

struct PreviewButton {
  std::string text;
  std::string icon;  // a theme icon name or an image file; empty for none
};

// The three output buttons of the reports, in this order.
enum StandardPreviewButton { kEmailReportButton = 0, kGeneratePdfButton = 1, kExportReportButton = 2 };
std::vector<PreviewButton> StandardReportButtons();

struct PreviewOptions {
  std::string title = "Preview";
  int zoom = 100;         // percent, 10 to 400
  bool fitWidth = false;  // start with the page width filling the window (the zoom is then ignored)
  std::vector<PreviewButton> extraButtons;
};

struct PreviewResult {
  bool print = false;    // the user chose to print the pages
  int extraButton = -1;  // index into PreviewOptions::extraButtons of the button pressed, -1 none
};

class PageView;

class PreviewWindow : public QDialog {
 public:
  PreviewWindow(std::vector<std::filesystem::path> pages, PreviewOptions options, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  int pageCount() const { return static_cast<int>(pages_.size()); }
  int currentPage() const { return current_; }  // from 1
  void ShowPage(int page);                      // clamped to the pages there are
  void NextPage() { ShowPage(current_ + 1); }
  void PreviousPage() { ShowPage(current_ - 1); }
  void FirstPage() { ShowPage(1); }
  void LastPage() { ShowPage(pageCount()); }

  int zoom() const { return zoom_; }
  void SetZoom(int percent);  // clamped to 10..400
  void ZoomIn();
  void ZoomOut();
  void FitWidth();

  // What the buttons do; each closes the window.
  void PressPrint();
  void PressExtra(int index);

  const PreviewResult& result() const { return result_; }
  // Text of the page indicator ("Page 2 of 5").
  std::string PageText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const PagePicture& Page(int page);
  void Refresh();

  std::vector<std::filesystem::path> pages_;
  PreviewOptions options_;
  PreviewResult result_;
  std::map<int, PagePicture> cache_;
  int current_ = 1;
  int zoom_ = 100;
  bool fitWidth_ = false;
  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QPushButton* firstButton_ = nullptr;
  QPushButton* previousButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QPushButton* lastButton_ = nullptr;
};

// Shows the previewer modally and returns the user's choice.
PreviewResult RunPreview(const std::vector<std::filesystem::path>& pages, const PreviewOptions& options,
                         QWidget* parent = nullptr);

}  // namespace plr::report
