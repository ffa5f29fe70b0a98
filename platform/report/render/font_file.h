// The file of a font program, mapped read-only, and its tables read where they lie in it.
//
// The PDF writer embeds subsets of the fonts a report's texts use. Qt hands a table out only as a
// copy of it whole, and a face's glyph outlines are hundreds of KiB: fresh memory that a process's
// first PDF faulted in page by page. The file the font came from is in the system's cache and is
// mapped in a few faults, with nothing copied.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plr::report {

class FontFile {
 public:
  // The file that fontconfig lists for `family` and `style` (the names Qt resolved a font to) and
  // whose 'head' table is `head` byte for byte: the same program, version and checksum as the
  // font Qt drew with. Null when no listed file is, or one cannot be read or is no font program
  // of tables (a Type 1 font); the caller then copies the tables from Qt.
  static std::unique_ptr<const FontFile> Find(const std::string& family, const std::string& style,
                                              std::string_view head);
  // The font program in the file `path` (face `index` of a collection), or null as above.
  static std::unique_ptr<const FontFile> Open(const std::string& path, int index);

  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  // The table `tag` (four characters), empty when the program has none.
  std::string_view Table(std::string_view tag) const;

 private:
  FontFile(const char* base, std::size_t size) : base_(base), size_(size) {}
  const char* base_;
  std::size_t size_;
  std::vector<std::pair<std::string, std::string_view>> tables_;  // tag, bytes
};

}  // namespace plr::report
