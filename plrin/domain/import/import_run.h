// The adjustment import run: import sources (JCLIMITS rows marked "Inv Adjustment Import"), the
// preview of a file (good lines and the error list) and the writing of the good lines as
// adjustments of a ticket file set.
//
// The preview reads the file the user chose, in place: no copy is made. Writing is one transaction:
// every adjustment of the import is stored, or none (rolled back with one message at the first
// error; refused when the transaction cannot start). Read-only users are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_parser.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

struct ImportSource {
  std::uint32_t limitId = 0;
  std::string name;
  ImportFormat format = ImportFormat::kComma;
  std::string dateFormat;
  bool headerRow = false;
  std::string fileName;
  std::string fieldMap;
  ImportLayout Layout() const;
};
ImportSource SourceFromRecord(const plrdata::JCLIMITSRecord& rec);
// The import sources in the order of their report key and name.
std::vector<ImportSource> ImportSources();
// A source row: the mark of a source and a comma-separated layout (what a new source starts as).
void PrimeImportSource(plrdata::JCLIMITSRecord& rec);

struct ImportError {
  std::uint32_t line = 0;  // counted from 1, header and blank lines included
  std::string reason;
};
struct ImportPreview {
  std::vector<ImportLine> good;
  std::vector<ImportError> errors;
  std::string refused;  // why the file was not read (too large); empty when it was
};

// What an import reads at most: a file of kMaxImportFileBytes, lines of kMaxImportLineLength
// characters (a field map describes at most 500 characters of map, fields of at most 99). A longer
// line is an error line, read no further than the limit; a larger file is refused unread.
inline constexpr std::uintmax_t kMaxImportFileBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t kMaxImportLineLength = 8192;

// Reads lines from a stream: line 1 is skipped with a header row, blank lines are skipped, every
// other line is read and checked ("Line too long" past kMaxImportLineLength).
ImportPreview PreviewImport(std::istream& in, const ImportLayout& layout, bool headerRow,
                            ImportLookups& lookups);
// The same over a file; `opened` is false when it cannot be read or is refused (see `refused`): a
// path that is not a regular file (a device, a FIFO, a folder) is never read, and one whose bytes
// read pass kMaxImportFileBytes is refused, whatever size it claimed.
ImportPreview PreviewImportFile(const std::filesystem::path& file, const ImportSource& source, bool& opened);

// Looks up the company's files, remembering each answer for the run.
std::unique_ptr<ImportLookups> MakeCompanyLookups();

// Writes the good lines of a preview as adjustments of `set` (header and line each) in one
// transaction. On failure nothing stays and the outcome names the error.
AdjustmentOutcome WriteImportedAdjustments(const TicketFileSet& set, const std::vector<ImportLine>& lines);

}  // namespace plr::in::domain
