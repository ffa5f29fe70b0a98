// The adjustment import run: import sources (JCLIMITS rows marked "Inv Adjustment Import"), the
// preview of a file (good lines and the error list) and the writing of the good lines as
// adjustments of a ticket file set.
//
// The preview reads the file the user chose, in place: no copy is made. Writing is one transaction:
// every adjustment of the import is stored, or none (rolled back with one message at the first
// error; refused when the transaction cannot start). Read-only users are refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <istream>
#include <memory>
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
// good lines. Each is kept as one record of bytes and given back as the ImportLine it was: which of
// its texts are not blank; the item, location, area and offset texts (values on file, repeated from
// line to line) as the number of a text kept once; the description and error texts as their bytes;
// the date and numbers in as few bytes as their values need. Records and kept texts are laid end to
// end in blocks that are never moved (growing copies nothing held: no second copy at a peak).
class ImportLines {
 public:
  ImportLines() = default;
  ImportLines(const std::vector<ImportLine>& lines);  // NOLINT(google-explicit-constructor)
  ImportLines(std::initializer_list<ImportLine> lines);
  void push_back(const ImportLine& line);
  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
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
  // Bytes in blocks of 1 MiB, each place a 32-bit position (block and offset); a record or kept text
  // never spans two blocks.
  class Bytes {
   public:
    static constexpr int kBlockBits = 20;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
    // Room for at most `bytes` (no more than a block) where the next bytes go: its position.
    std::uint32_t Reserve(std::size_t bytes);
    char* End() { return blocks_.back().get() + used_; }
    void Commit(std::size_t bytes) { used_ += bytes; }
    const char* At(std::uint32_t position) const {
      return blocks_[position >> kBlockBits].get() + (position & (kBlock - 1));
    }
    void clear();

   private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // of the last block
  };
  static constexpr int kTexts = 11;
  static constexpr int kKeptTexts = 8;  // the first kKeptTexts texts are kept once, by number
  // A number whose mantissa does not fit 64 bits, or whose places do not fit a byte, is kept whole in
  // wide_; its record holds kWide and its index there.
  static constexpr std::uint8_t kWide = 0xFF;
  std::uint32_t KeepText(std::string_view text);
  std::string_view KeptText(std::uint32_t number) const;
  void GrowTable();
  char* PutNumber(char* out, const core::Decimal& d);
  core::Decimal TakeNumber(const char*& in) const;

  std::deque<std::uint32_t> lines_;   // where each line's record begins
  std::deque<std::uint32_t> kept_;    // where each kept text begins
  std::vector<std::uint32_t> table_;  // kept texts by hash: number + 1, 0 where free
  struct Last {
    std::uint32_t number = 0;  // + 1; 0 for none
    std::string_view text;     // in bytes_
  };
  std::array<Last, kKeptTexts> lastKept_{};  // each field's kept text in the line before
  Bytes bytes_;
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
