/*
 * Loads the texts a report shows from a settings file, with a built-in default for each.
 * LoadReportDisplayStrings passes the standard defaults to LoadPreviewDisplayStrings, which finds
 * the file through DisplayStringsFile and fills a local set. That set is then copied to the shared
 * PreviewDisplayStrings under a lock and also returned.
 */
#include "plrin/frame/display_strings.h"

#include <mutex>
#include <system_error>

#include "platform/core/ini.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

DisplayStrings PreviewDisplayStrings;

std::filesystem::path DisplayStringsFile(std::string_view fileName) {
  // The cut comes before the clip, so a name whose first 62 characters are blank counts as blank.
  std::string name = core::Clip(core::Utf8Prefix(fileName, 62));
  if (name.empty()) name = "WIN.INI";
  const std::filesystem::path file(name);
  if (file.is_absolute()) return file;
  std::filesystem::path folder(plrdata::INIPATH.str());
  if (folder.empty()) {
    std::error_code ec;
    // The error_code form does not throw; if it fails, the folder stays empty and the bare file
    // name is returned as a relative path.
    folder = std::filesystem::current_path(ec);
  }
  return folder / file;
}

DisplayStrings LoadPreviewDisplayStrings(std::string_view askText, std::string_view askTitle,
                                         std::string_view userText, std::string_view fileName) {
  const core::IniFile ini(DisplayStringsFile(fileName));
  DisplayStrings s;
  // Generic in the target because the fields have different widths.
  auto read = [&](auto& target, std::string_view key, std::string_view defaultValue) {
    target = ini.Get(kDisplayStringsSection, key, defaultValue);
  };
  // Each key is what users write in their settings file, so renaming one would drop their text
  // back to the default.
  read(s.ProgWinTitlePrvw, "ProgWinTitlePrvw", "Generating Report");
  read(s.ProgWinTitlePrnt, "ProgWinTitlePrnt", "Printing Report");
  read(s.ProgWinPctText, "ProgWinPctText", "% Completed");
  read(s.ProgWinRecText, "ProgWinRecText", "Records Read");
  read(s.ProgWinUsrText, "ProgWinUsrText", userText);
  read(s.PrinterDlgTitle, "PrinterDlgTitle", "Report Destination");
  read(s.AskPrvwDialogTitle, "AskPrvwDialogTitle", askTitle);
  read(s.AskPrvwDialogText, "AskPrvwDialogText", askText);
  read(s.CancelAreYouSureTitle, "CancelAreYouSureTitle", "Question");
  read(s.CancelAreYouSureText, "CancelAreYouSureText", "Are you sure you want to CANCEL this Report?");
  read(s.CancelPrvwPartialTitle, "CancelPrvwPartialTitle", "Question");
  // This default is 64 characters long; a field of width 64 keeps 63 and would lose the question
  // mark, hence the width of 128.
  read(s.CancelPrvwPartialText, "CancelPrvwPartialText",
       "Report Cancellation Requested!||Preview Report generated so far?");
  read(s.NoDfltPrtrTitle, "NoDfltPrtrTitle", "WARNING!");
  read(s.NoDfltPrtrText, "NoDfltPrtrText",
       "Warning:  No DEFAULT Printer Driver Found!||Printing may not occur correctly (or at all)|without a "
       "Default printer assigned.||Use CONTROL PANEL (PRINTERS) to set a|printer as your Default.||Continue "
       "with report anyway?");
  read(s.NothingToPrvwTitle, "NothingToPrvwTitle", "NOTE...");
  read(s.NothingToPrvwText, "NothingToPrvwText", "Nothing to Preview.");
  read(s.NothingToPrntTitle, "NothingToPrntTitle", "NOTE...");
  read(s.NothingToPrntText, "NothingToPrntText", "Nothing to Print.");
  read(s.AsciiOutTitle, "AsciiOutTitle", "Save to what Filename?");
  read(s.AsciiOutMasks, "AsciiOutMasks", "Text|*.TXT|All Files|*.*");
  read(s.DynLblErrTitle, "DynLblErrTitle", "Problem!");
  read(s.DynLblErrText1, "DynLblErrText1", "Sorry!||");
  read(s.DynLblErrText2, "DynLblErrText2", "||Does not support paper type:");
  read(s.ButtonYesNoCancel, "ButtonYesNoCancel", "&Yes|&No|&Cancel");
  read(s.ButtonYesNo, "ButtonYesNo", "&Yes|&No");
  read(s.ButtonYes, "ButtonYes", "&Yes");
  read(s.ButtonYesNoIgnore, "ButtonYesNoIgnore", "&Yes|&No|&Ignore");
  read(s.ButtonOk, "ButtonOk", "&OK");
  // One mutex for all calls, so two loads cannot write the shared set at once. It is taken only
  // after the file has been read, which keeps the locked part to a single copy.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  PreviewDisplayStrings = s;
  return s;
}

DisplayStrings LoadReportDisplayStrings() {
  return LoadPreviewDisplayStrings(kDefaultAskText, kDefaultAskTitle, "", kPreviewSettingsFile);
}

}  // namespace plr::in
