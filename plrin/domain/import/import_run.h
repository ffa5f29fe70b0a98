// The adjustment import run: import sources (JCLIMITS rows marked "Inv Adjustment Import"), the
// preview of a file (good lines and the error list) and the writing of the good lines as
// adjustments of a ticket file set.
//
// The preview reads the file the user chose, in place: no copy is made. Writing is one transaction:
// every adjustment of the import is stored, or none (rolled back with one message at the first
// error; refused when the transaction cannot start). Read-only users are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <istream>
#include <string>
#include <string_view>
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

// Texts laid end to end in blocks that are never moved, so that holding many small texts costs their
// bytes and a place each, and growing never copies what is held (no second copy at a peak).
class ImportTexts {
 public:
  struct Place {
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
  };
  // Room for `bytes` more bytes in one block; the place where they will go.
  Place Reserve(std::size_t bytes);
  // Adds a text at the end (after Reserve of at least its size).
  void Append(std::string_view text) { blocks_.back().append(text); }
  std::string_view At(Place place, std::size_t size) const {
    return std::string_view(blocks_[place.block]).substr(place.offset, size);
  }
  void clear() { blocks_.clear(); }

 private:
  std::vector<std::string> blocks_;
};

// Lines held compactly: a preview of the largest file the import takes has over a million and a half
// good lines. Each is kept as the lengths of its texts (their bytes laid end to end) and its numbers,
// and given back as the ImportLine it was.
class ImportLines {
 public:
  ImportLines() = default;
  ImportLines(const std::vector<ImportLine>& lines);  // NOLINT(google-explicit-constructor)
  ImportLines(std::initializer_list<ImportLine> lines);
  void push_back(const ImportLine& line);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  ImportLine operator[](std::size_t i) const;
  void clear();

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ImportLine;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ImportLine;
    const_iterator(const ImportLines* lines, std::size_t at) : lines_(lines), at_(at) {}
    ImportLine operator*() const { return (*lines_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const ImportLines* lines_;
    std::size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  static constexpr int kTexts = 11;
  // A number kept as its mantissa and places when they fit 64 bits; otherwise (kWide) as the index of
  // the whole value in wide_.
  static constexpr std::uint8_t kWide = 0xFF;
  struct Entry {  // 56 bytes: the widest members first, so that none is padded
    std::int64_t quantity, unitValue;
    ImportTexts::Place texts;
    std::int32_t date;
    std::uint16_t lengths[kTexts];
    std::uint8_t quantityScale, unitValueScale;
  };
  void Keep(const core::Decimal& d, std::int64_t& mantissa, std::uint8_t& scale);
  core::Decimal Number(std::int64_t mantissa, std::uint8_t scale) const;
  std::deque<Entry> entries_;  // in blocks: growing never copies the entries held
  ImportTexts texts_;
  std::vector<core::Decimal> wide_;
};

// The error lines of a preview, held compactly the same way (a file of nothing but errors has
// millions); a reason equal to the one before it is kept once.
class ImportErrors {
 public:
  void push_back(const ImportError& error);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  ImportError operator[](std::size_t i) const;
  void clear();

 private:
  struct Entry {
    std::uint32_t line;
    std::uint32_t length;
    ImportTexts::Place reason;
  };
  std::deque<Entry> entries_;
  ImportTexts texts_;
};

struct ImportPreview {
  ImportLines good;
  ImportErrors errors;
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
AdjustmentOutcome WriteImportedAdjustments(const TicketFileSet& set, const ImportLines& lines);

}  // namespace plr::in::domain
