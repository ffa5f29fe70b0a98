#include "plrin/report_frame/pdf_mail.h"

#include <system_error>

#include "platform/core/text.h"
#include "platform/env/temporary.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
namespace fs = std::filesystem;

std::string KeepPdfCopy(const fs::path& pdf, const fs::path& target) {
  try {
    // A work file of its own beside the target (two runs keeping one name never share it), given
    // the permissions of every other PDF, then renamed over the target.
    env::TemporaryFile part("." + target.filename().string() + ".", ".part", target.parent_path());
    std::error_code ec;
    fs::copy_file(pdf, part.path(), fs::copy_options::overwrite_existing, ec);
    if (!ec) {
      fs::permissions(
          part.path(),
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
          ec);
    }
    if (!ec) fs::rename(part.path(), target, ec);
    if (ec) return target.string() + ": " + ec.message();
    part.Release();
    return {};
  } catch (const fs::filesystem_error& e) {
    return target.string() + ": " + e.code().message();
  }
}

bool MailReportPdf(report::ReportOutput& output, const fs::path& pdf, const std::string& keptName,
                   const std::string& title, const std::string& signature) {
  if (const std::string folder = core::Clip(pd::PDFPATH.str()); !folder.empty()) {
    if (const std::string error = KeepPdfCopy(pdf, fs::path(folder) / keptName); !error.empty()) {
      ui::Message("The PDF file could not be written, so nothing was e-mailed.|" + error, "PDF",
                  ui::MessageIcon::kExclamation, "&OK");
      return false;
    }
  }
  const report::MailJob mail{pdf,
                             core::Clip(pd::MM.TOADDRESS),
                             core::Clip(pd::MM.TONAME),
                             core::Clip(pd::MM.SUBJECT),
                             core::Clip(signature),
                             title};
  if (auto r = output.Email(mail); !r) {
    // A message the user chose not to send (the e-mailer's questions cancelled) is told nothing.
    if (!r.message.empty()) {
      ui::Message("The report could not be e-mailed.|" + r.message, "E-mail", ui::MessageIcon::kExclamation,
                  "&OK");
    }
    return false;
  }
  return true;
}

}  // namespace plr::in::reports
