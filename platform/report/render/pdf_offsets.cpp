#include "platform/report/render/pdf_offsets.h"

#include "platform/report/render/render.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace plr::report::pdf {

ObjectOffsets::ObjectOffsets(std::size_t blockIds) : blockIds_(blockIds == 0 ? 1 : blockIds) {
  blocks_.push_back({std::make_unique<std::uint64_t[]>(blockIds_), 1});  // id 0 counts as written
}

ObjectOffsets::~ObjectOffsets() {
  if (fd_ >= 0) ::close(fd_);
}

int ObjectOffsets::NewId() {
  if (count_ == blocks_.size() * blockIds_)
    blocks_.push_back({std::make_unique<std::uint64_t[]>(blockIds_), 0});
  return static_cast<int>(count_++);
}

void ObjectOffsets::Set(int id, std::uint64_t offset) {
  const auto at = static_cast<std::size_t>(id);
  Block& block = blocks_[at / blockIds_];
  if (block.offsets == nullptr) {
    // Gone out already (an id written twice counted twice): the entry is written where it lies.
    const std::uint64_t bytes = offset;
    if (::pwrite(fd_, &bytes, sizeof bytes, static_cast<off_t>(at * sizeof bytes)) != sizeof bytes)
      throw RenderError(std::string("cannot keep the PDF's object offsets: ") + std::strerror(errno));
    return;
  }
  block.offsets[at % blockIds_] = offset;
  // A block goes out once each of its ids is written (so given: ids are given in order). An object is
  // written once; an id never written keeps its block in memory.
  if (++block.written == blockIds_) WriteOut(at / blockIds_);
}

void ObjectOffsets::WriteOut(std::size_t index) {
  if (fd_ == -1) {
    fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) fd_ = -2;
  }
  if (fd_ < 0) return;
  Block& block = blocks_[index];
  const std::size_t bytes = blockIds_ * sizeof(std::uint64_t);
  const auto* p = reinterpret_cast<const char*>(block.offsets.get());
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(fd_, p + done, bytes - done, static_cast<off_t>(index * bytes + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk: the block stays in memory
    done += static_cast<std::size_t>(n);
  }
  block.offsets.reset();
}

std::size_t ObjectOffsets::BlocksKept() const {
  std::size_t kept = 0;
  for (const Block& b : blocks_) kept += b.offsets ? 1 : 0;
  return kept;
}

void ObjectOffsets::ForEach(const std::function<void(std::uint64_t)>& each) const {
  std::vector<std::uint64_t> read;
  const std::size_t bytes = blockIds_ * sizeof(std::uint64_t);
  for (std::size_t index = 0; index < blocks_.size(); ++index) {
    const std::uint64_t* offsets = blocks_[index].offsets.get();
    if (offsets == nullptr) {
      read.resize(blockIds_);
      auto* p = reinterpret_cast<char*>(read.data());
      std::size_t done = 0;
      while (done < bytes) {
        const ssize_t n = ::pread(fd_, p + done, bytes - done, static_cast<off_t>(index * bytes + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
          throw RenderError(std::string("cannot read back the PDF's object offsets: ") +
                            (n < 0 ? std::strerror(errno) : "the work file is short"));
        done += static_cast<std::size_t>(n);
      }
      offsets = read.data();
    }
    const std::size_t first = index == 0 ? 1 : 0;
    const std::size_t last = std::min(blockIds_, count_ - index * blockIds_);
    for (std::size_t i = first; i < last; ++i) each(offsets[i]);
  }
}

}  // namespace plr::report::pdf
