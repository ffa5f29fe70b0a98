/*
 * Keeps page names in order as a vector of runs, so that consecutive pages of one pack cost a
 * single entry. push_back decides whether a name extends the last run, opens a new packed run or
 * is stored as written. Indexing and iteration both go back through NameAt, which builds the name
 * from the run and the step within it. Runs stay sorted by `start`, which the search in operator[]
 * depends on.
 */
#include "platform/core/page_list.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace plr::core {

std::string PackedPageName(int pack, std::size_t page) {
  return "~" + std::to_string(pack) + ":" + std::to_string(page);
}

std::optional<std::pair<int, std::size_t>> PackedPageNumber(std::string_view text) {
  // The shortest name is four characters, as in "~1:1".
  if (text.size() < 4 || text[0] != '~') return std::nullopt;
  const char* const last = text.data() + text.size();
  int id = 0;
  std::size_t n = 0;
  auto r = std::from_chars(text.data() + 1, last, id);
  if (r.ec != std::errc() || r.ptr == last || *r.ptr != ':') return std::nullopt;
  r = std::from_chars(r.ptr + 1, last, n);
  if (r.ec != std::errc() || r.ptr != last || n == 0) return std::nullopt;
  return std::make_pair(id, n);
}

PageList::PageList(const std::vector<std::filesystem::path>& pages) {
  for (const auto& p : pages) push_back(p);
}

PageList::PageList(std::initializer_list<std::filesystem::path> pages) {
  for (const auto& p : pages) push_back(p);
}

void PageList::push_back(const std::filesystem::path& page) {
  // Only a name as PackedPageName makes it is kept as numbers ("~1:007" is kept as written).
  const auto packed = PackedPageNumber(page.native());
  if (packed && PackedPageName(packed->first, packed->second) == page.native()) {
    const auto [pack, n] = *packed;
    // After "~3:7" and "~3:8" the last run has first 7 and count 2, so only "~3:9" extends it; a
    // gap, a repeat or another pack opens a new run.
    if (!runs_.empty() && runs_.back().count != 0 && runs_.back().pack == pack &&
        runs_.back().first + runs_.back().count == n) {
      ++runs_.back().count;
    } else {
      runs_.push_back({{}, count_, n, 1, pack});
    }
  } else {
    runs_.push_back({page.native(), count_, 0, 0, 0});
  }
  ++count_;
}

void PageList::clear() {
  // Swapping with an empty vector gives the memory back, which vector::clear() need not do.
  std::vector<Run>().swap(runs_);
  count_ = 0;
}

std::filesystem::path PageList::NameAt(std::size_t run, std::size_t step) const {
  const Run& r = runs_[run];
  if (r.count == 0) return r.file;
  return PackedPageName(r.pack, r.first + step);
}

std::filesystem::path PageList::operator[](std::size_t i) const {
  // The last run starting at or before i.
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                                   [](std::size_t at, const Run& r) { return at < r.start; });
  // With runs starting at 0, 5 and 6, i = 5 finds the third, and one back is the second. An i
  // below size() always has a run before it, since the first starts at 0.
  const std::size_t run = static_cast<std::size_t>(it - runs_.begin()) - 1;
  return NameAt(run, i - runs_[run].start);
}

std::filesystem::path PageList::at(std::size_t i) const {
  if (i >= count_) throw std::out_of_range("page " + std::to_string(i + 1) + " of " + std::to_string(count_));
  return (*this)[i];
}

PageList::const_iterator& PageList::const_iterator::operator++() {
  if (++step_ >= list_->Length(list_->runs_[run_])) {
    ++run_;
    step_ = 0;
  }
  return *this;
}

std::vector<std::filesystem::path> PageList::ToVector() const {
  std::vector<std::filesystem::path> out;
  out.reserve(count_);
  for (auto it = begin(); it != end(); ++it) out.push_back(*it);
  return out;
}

bool operator==(const PageList& a, const PageList& b) {
  if (a.count_ != b.count_) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (*i != *j) return false;
  }
  return true;
}

}  // namespace plr::core
