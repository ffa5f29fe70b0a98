// Copying a company between backends: every file (table) with its rows, row ids, indexes and
// numbering, from one data folder to another (an embedded company.db or a schema on a server).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/company.h"

namespace plr::data {

struct CopiedFile {
  std::string table;
  std::int64_t rows = 0;
  std::uint64_t checksum = 0;  // of every stored value of every row, in row id order
};

struct CopyOptions {
  // Called with the percent done; answering false stops the copy (nothing is kept).
  std::function<bool(int percent)> progress;
  // The target is the company on this server (the --server option): the target folder's server.ini
  // is written with these settings once the copy is committed, never before. Refused when the target
  // folder holds a company of its own (company.db) or names another server company.
  std::optional<ServerSettings> toServer;
};

// Copies the company of the data folder `from` into the data folder `to` (its server.ini, or
// options.toServer, names a server company; without one the copy is a new company.db there). The
// target must hold no company yet. The copy is one transaction: all of it or nothing; the schema
// on a server and the data layer's own tables are made inside it. Each file's rows are counted and
// summed (a checksum of their stored values) on both sides before the copy is committed; any
// difference undoes it. A copy that fails leaves nothing behind: no schema, no database file, no
// server.ini, no folder it made. A database file is made as company.db + kCopyingSuffix and renamed
// once complete: a copy that is killed leaves no company.db (the next copy removes what it left).
// False with `error` set when the copy was not made.
//
// Once the company is copied, the other files of the source folder go with it, sub-folders
// included (the company's id and settings, its report designs, its backups), except those the
// target already has; `left` receives one line for each file left behind, saying why.
inline constexpr const char* kCopyingSuffix = "-copying";
bool CopyCompany(const std::filesystem::path& from, const std::filesystem::path& to,
                 const CopyOptions& options, std::vector<CopiedFile>* report, std::string* error,
                 std::vector<std::string>* left = nullptr);

// Copies the current company into a new embedded database file `target` (which must not exist): the
// complete, restorable copy made before posting. On the embedded backend the engine's online
// backup copies the pages; on a server the files are copied as CopyCompany does. Nothing is left
// at `target` when the copy did not complete.
bool BackupCurrentCompany(const std::filesystem::path& target,
                          const std::function<bool(int percent)>& progress, std::string* error);

}  // namespace plr::data
