// What the user is told of damage of an embedded company's database, and the noting of what failed.
#pragma once

#include <filesystem>
#include <string>

namespace plr::data::db {

// Notes the damage (NoteDamaged) with what failed ("page N", "header"), recorded in the finding.
void NoteDamagedAt(const std::string& what);
// What the user is told of the damage: the finding's message (what failed, what to do and how to
// put a restored file in place, where the finding is kept), or the general advice.
std::string DamageMessage();
// The general advice for the company database `database`, naming the newest backup in the company's
// Backups folder when there is one (RestoreAdvice), or kRestoreAdvice when nothing more is known.
std::string RestoreAdvice(const std::filesystem::path& database);
// How the general advice begins, whichever backup it names.
inline constexpr const char* kRestoreAdvicePrefix =
    "the company database is damaged; nothing more is written to it. Restore it from a backup: close every "
    "workstation that has the company open, copy the backup ";
// The general advice, when nothing more is known.
inline constexpr const char* kRestoreAdvice =
    "the company database is damaged; nothing more is written to it. Restore it from a backup: close every "
    "workstation that has the company open, copy the backup over company.db, and remove company.db-wal and "
    "company.db-shm if they are there (they belong to the damaged file and would be applied to the restored "
    "one)";

}  // namespace plr::data::db
