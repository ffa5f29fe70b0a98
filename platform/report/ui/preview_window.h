// The report previewer as a window of the window model ("ReportPreview"): one page at a time with
// page navigation, zoom, Print and the extra output buttons ("Email Report (pdf)", "Generate PDF
// File", "Export This Report") and Close, all in the bar above the page. The page is drawn into a private
// image file that the window's image control shows, so the window runs under the Qt renderer and under the
// scripted driver alike.
//
// The image control is a view over the page (declared with scroll bars): the page keeps its size and
// the view scrolls over it with the scroll bars, the mouse wheel and the arrow keys; PgUp, PgDn, Home
// and End turn the pages, and another page is shown from its top. At 100% a page has its real size on
// the screen (the window's dialog units to the inch come from the text measurer: ten digits of a
// 12-point monospaced font make an inch). The page opens as wide as its view and follows the
// window's width until the user zooms in or out; a zoom keeps the middle of the view where it is.
//
// The previewer answers what the user chose; the report run prints and exports afterwards. "Generate
// PDF File" and "Email Report (pdf)" run the report's action while the previewer stays open when the
// request carries one (PreviewRequest::act); otherwise, as Export, they are marked and close it.
#pragma once

#include <string>

#include "platform/report/output.h"

namespace plr::report {

// Shows the previewer modally and answers the user's choice. Requires a QGuiApplication (pages are
// drawn with QPainter) and the window services of platform/ui.
PreviewChoice PRINTPREVIEW(const PreviewRequest& request);

// Text of the page indicator ("Page 2 of 5").
std::string PreviewPageText(int page, int pages);

}  // namespace plr::report
