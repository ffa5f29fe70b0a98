#pragma once
// Where each object of a PDF being written begins: what its cross-reference table lists at the end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace plr::report::pdf {

// Object id -> offset in the file, for a file of any length. A long report has millions of objects
// (a page and its content stream each): their offsets would grow with the pages to the end. They are
// kept in blocks of consecutive ids; a block whose every object is written goes to an unnamed work
// file beside the PDF (gone with the descriptor, whatever ends the process) and is read back, a
// block at a time, as the table is written. Where no such file can be made the blocks stay in memory.
class ObjectOffsets {
 public:
  static constexpr std::size_t kBlockIds = std::size_t{1} << 16;  // 512 KiB of offsets a block

  explicit ObjectOffsets(std::size_t blockIds = kBlockIds);
  ~ObjectOffsets();
  ObjectOffsets(const ObjectOffsets&) = delete;
  ObjectOffsets& operator=(const ObjectOffsets&) = delete;

  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }  // the work file's place
  int NewId();  // the next id (the first is 1: id 0 is the table's free head)
  void Set(int id, std::uint64_t offset);
  std::size_t size() const { return count_; }  // ids given, with 0
  std::size_t BlocksKept() const;              // blocks in memory (for tests)
  // Calls `each(offset)` for ids 1 .. size()-1 in order. Throws RenderError when a block written
  // out cannot be read back.
  void ForEach(const std::function<void(std::uint64_t)>& each) const;

 private:
  struct Block {
    std::unique_ptr<std::uint64_t[]> offsets;  // null once written out
    std::size_t written = 0;                   // objects of the block given their offset
  };
  void WriteOut(std::size_t block);

  std::filesystem::path folder_;
  std::size_t blockIds_;
  std::size_t count_ = 1;
  std::vector<Block> blocks_;
  int fd_ = -1;  // the work file: -1 not yet tried, -2 cannot be made
};

}  // namespace plr::report::pdf
