/*
 * Finds and maps the font file behind a font that is already resolved. Find asks fontconfig for
 * candidates and passes each to Open, which maps the file and checks its table directory; the
 * first whose 'head' bytes match is kept. Tables are views into the mapping, so they are valid
 * only while their FontFile lives.
 */
#include "platform/report/render/font_file.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/core/bytes.h"

namespace plr::report {

using core::Be16;
using core::Be32;

std::unique_ptr<const FontFile> FontFile::Open(const std::string& path, int index) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then turns away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Twelve bytes hold either kind of header, so the reads before the first bounds check stay
  // inside the mapping.
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12;
  void* base = file ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                    : MAP_FAILED;
  ::close(fd);
  if (base == MAP_FAILED) return nullptr;
  // The mapping outlives the closed descriptor and now belongs to `font`, so every early return
  // below unmaps it.
  std::unique_ptr<FontFile> font(
      new FontFile(static_cast<const char*>(base), static_cast<std::size_t>(st.st_size)));
  const char* p = font->base_;
  const std::uint64_t size = font->size_;
  // A collection's header names where each of its fonts' table directories lies.
  std::uint64_t at = 0;
  if (std::memcmp(p, "ttcf", 4) == 0) {
    // The offset entry must lie inside the file too: index 1 occupies bytes 16 to 19, so the size
    // must be at least 20.
    if (index < 0 || index >= static_cast<std::int64_t>(Be32(p + 8)) ||
        12 + 4 * static_cast<std::uint64_t>(index) + 4 > size)
      return nullptr;
    at = Be32(p + 12 + 4 * static_cast<std::size_t>(index));
  } else if (index != 0) {
    return nullptr;
  }
  if (at + 12 > size) return nullptr;
  const std::uint32_t version = Be32(p + at);
  if (version != 0x00010000 && std::memcmp(p + at, "true", 4) != 0 && std::memcmp(p + at, "OTTO", 4) != 0)
    return nullptr;
  const std::uint32_t count = Be16(p + at + 4);
  if (at + 12 + 16 * std::uint64_t{count} > size) return nullptr;
  font->tables_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* record = p + at + 12 + 16 * std::size_t{i};
    // Added in 64 bits: in 32, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and pass the
    // check.
    const std::uint64_t offset = Be32(record + 8), length = Be32(record + 12);
    if (offset + length > size) return nullptr;  // a cut or damaged file: Qt's copies instead
    font->tables_.emplace_back(std::string(record, 4), std::string_view(p + offset, length));
  }
  return font;
}

std::unique_ptr<const FontFile> FontFile::Find(const std::string& family, const std::string& style,
                                               std::string_view head) {
  // An empty `head` would equal the empty result of Table for a font that lacks the table.
  if (head.empty()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
  FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, static_cast<char*>(nullptr));
  FcFontSet* listed = FcFontList(nullptr, pattern, wanted);
  std::unique_ptr<const FontFile> found;
  for (int i = 0; listed != nullptr && i < listed->nfont && !found; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetInteger(listed->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // Fontconfig keeps a variable font's named instance in the upper 16 bits; 0x20001 opens face
    // 1.
    std::unique_ptr<const FontFile> font = Open(reinterpret_cast<const char*>(file), index & 0xFFFF);
    if (font && font->Table("head") == head) found = std::move(font);
  }
  if (listed != nullptr) FcFontSetDestroy(listed);
  FcObjectSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

FontFile::~FontFile() {
  ::munmap(const_cast<char*>(base_), size_);
}

std::string_view FontFile::Table(std::string_view tag) const {
  for (const auto& [t, bytes] : tables_) {
    if (t == tag) return bytes;
  }
  return {};
}

}  // namespace plr::report
