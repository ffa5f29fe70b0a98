// The desktop services that need Qt: the clipboard, and printing report pages (with the report
// previewer first when asked, Print its only output) on the print system's queue: the one the request
// names, else the default one, the printer chosen through the prompter only where there is none.
#pragma once

#include "platform/core/page_list.h"
#include "suite/siblings/desktop.h"

namespace plr::siblings::qt {

class QtDesktop : public SystemDesktop {
 public:
  bool SetClipboardText(const std::string& text, std::string* error) override;
  PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                          std::string* error) override;
};

}  // namespace plr::siblings::qt
