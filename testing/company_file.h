// What tests of several workstations on one company file ask of the file from outside: whether a
// process holds the engine's shared lock on it (as another process sees it) and what a plain engine
// reader answers (the database file itself, without the library's checks).
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/data/sqlite/codec.h"

namespace plr::testlib {

// Whether process `pid` holds the engine's shared lock on the database file: a read lock on the
// bytes it reads under (PENDING_BYTE + 2, 510 bytes). A process never sees its own locks that way,
// so for this process the question is asked by a forked child, which has no connection to the file
// (its opening and closing takes no lock from anyone).
inline bool HoldsSharedLock(const std::filesystem::path& database, pid_t pid) {
  auto ask = [&] {
    const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000 + 2;
    lock.l_len = 510;
    const bool asked = ::fcntl(fd, F_GETLK, &lock) == 0;
    ::close(fd);
    return asked && lock.l_type == F_RDLCK && lock.l_pid == pid;
  };
  if (pid != ::getpid()) return ask();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(ask() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One answer of a plain engine reader, its rows' first columns joined by commas (the engine's
// message when the statement cannot be prepared).
inline std::string PlainQuery(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK &&
      data::sqlite::RegisterFunctions(db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!answer.empty()) answer += ",";
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        answer += text != nullptr ? text : "";
      }
    } else {
      answer = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return answer;
}

// The whole of a file's bytes (empty when it cannot be read).
inline std::string FileContents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes `bytes` into the file at `offset` as damage below the file system leaves it: through a
// descriptor of its own, the file's access and change times set back to what they were. False when
// it could not. Only for a file no connection of this process has open (closing the descriptor
// drops every lock the process holds on the file).
inline bool WriteBelowTheFilesTimes(const std::filesystem::path& file, off_t offset, std::string_view bytes) {
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) return false;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return written && ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

}  // namespace plr::testlib
