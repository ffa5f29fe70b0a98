// The report display strings: the texts of a report's progress window, its preview and cancel
// questions and its "nothing to output" notices, which users may change in the previewer's
// settings file, section "DISPLAY STRINGS 2.0".
//
// Every report calls LoadReportDisplayStrings() when it starts (the same as
// LoadPreviewDisplayStrings("Do you wish to PREVIEW this Report?", "Preview", "", "CPCSRPTS.INI")),
// then uses PreviewDisplayStrings. A settings file named without a folder is looked for in the
// suite's settings folder INIPATH (the current folder when INIPATH is blank); a blank name means
// "WIN.INI" there. A missing file, section or key gives the default; a longer value is cut to its
// width (the width counts the terminating null of the original, so 64 keeps 63 characters).
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/core/text.h"

namespace plr::in {

struct DisplayStrings {
  core::CText<64> ProgWinTitlePrvw;
  core::CText<64> ProgWinTitlePrnt;
  core::CText<64> ProgWinPctText;
  core::CText<64> ProgWinRecText;
  core::CText<64> ProgWinUsrText;
  core::CText<64> PrinterDlgTitle;
  core::CText<64> AskPrvwDialogTitle;
  core::CText<64> AskPrvwDialogText;
  core::CText<64> CancelAreYouSureTitle;
  core::CText<64> CancelAreYouSureText;
  core::CText<64> CancelPrvwPartialTitle;
  core::CText<128> CancelPrvwPartialText;
  core::CText<64> NoDfltPrtrTitle;
  core::CText<255> NoDfltPrtrText;
  core::CText<64> NothingToPrvwTitle;
  core::CText<64> NothingToPrvwText;
  core::CText<64> NothingToPrntTitle;
  core::CText<64> NothingToPrntText;
  core::CText<64> AsciiOutTitle;
  core::CText<64> AsciiOutMasks;
  core::CText<64> DynLblErrTitle;
  core::CText<64> DynLblErrText1;
  core::CText<64> DynLblErrText2;
  core::CText<64> ButtonYesNoCancel;
  core::CText<64> ButtonYesNo;
  core::CText<64> ButtonYes;
  core::CText<64> ButtonYesNoIgnore;
  core::CText<64> ButtonOk;
};

// Process-wide; overwritten by each report that starts.
extern DisplayStrings PreviewDisplayStrings;

inline constexpr std::string_view kDisplayStringsSection = "DISPLAY STRINGS 2.0";
inline constexpr std::string_view kPreviewSettingsFile = "CPCSRPTS.INI";
inline constexpr std::string_view kDefaultAskText = "Do you wish to PREVIEW this Report?";
inline constexpr std::string_view kDefaultAskTitle = "Preview";

// Reads the strings into PreviewDisplayStrings and answers them: askText, askTitle and userText are
// the defaults of "AskPrvwDialogText", "AskPrvwDialogTitle" and "ProgWinUsrText"; fileName is the
// settings file (at most 62 characters are used; blank: "WIN.INI"). A report keeps the answer for
// its run, so that a report starting on another thread changes nothing of it.
DisplayStrings LoadPreviewDisplayStrings(std::string_view askText, std::string_view askTitle,
                                         std::string_view userText, std::string_view fileName);
// What every report calls.
DisplayStrings LoadReportDisplayStrings();
// Where a settings file of that name is read from.
std::filesystem::path DisplayStringsFile(std::string_view fileName);

}  // namespace plr::in
