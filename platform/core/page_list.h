// The finished pages of a report run, in order, as the outputs are handed them.
//
// A page is named by its file, or, when it lies in a run's page pack, by the pack's number and its
// place there ("~<pack>:<page>"). A long report has hundreds of thousands of pages, nearly all
// packed one after another, so the list keeps consecutive pages of one pack as a run of numbers and
// makes a page's name when it is asked for: a 350,000-page history is a handful of entries where a
// name a page took 14 MiB for as long as its outputs ran.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plr::core {

// A packed page's name, and the pack and page a name gives (nullopt when it is no packed page's
// name, or not as PackedPageName makes it).
std::string PackedPageName(int pack, std::size_t page);
std::optional<std::pair<int, std::size_t>> PackedPageNumber(std::string_view name);

class PageList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::filesystem::path;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::filesystem::path;

    const_iterator() = default;
    std::filesystem::path operator*() const { return list_->NameAt(run_, step_); }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.run_ == b.run_ && a.step_ == b.step_;
    }

   private:
    friend class PageList;
    const_iterator(const PageList* list, std::size_t run, std::size_t step)
        : list_(list), run_(run), step_(step) {}
    const PageList* list_ = nullptr;
    std::size_t run_ = 0, step_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::filesystem::path;
  using size_type = std::size_t;

  PageList() = default;
  // Any list of page names (a test's files, a listing's pages), kept as push_back keeps them.
  PageList(const std::vector<std::filesystem::path>& pages);  // NOLINT(google-explicit-constructor)
  PageList(std::initializer_list<std::filesystem::path> pages);

  void push_back(const std::filesystem::path& page);
  void clear();

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The page at `i` (< size()), found among the runs by halving.
  std::filesystem::path operator[](std::size_t i) const;
  std::filesystem::path at(std::size_t i) const;  // throws std::out_of_range past the end
  std::filesystem::path front() const { return (*this)[0]; }
  std::filesystem::path back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, runs_.size(), 0}; }
  // Every name, made: for a caller that needs them as paths all at once (a few pages).
  std::vector<std::filesystem::path> ToVector() const;

  friend bool operator==(const PageList& a, const PageList& b);

 private:
  struct Run {
    std::string file;       // a page's own name, when `count` is 0
    std::size_t start = 0;  // the list's place of the run's first page
    std::size_t first = 0;  // packed pages first .. first + count - 1 of `pack`
    std::size_t count = 0;
    int pack = 0;
  };
  std::size_t Length(const Run& r) const { return r.count == 0 ? 1 : r.count; }
  std::filesystem::path NameAt(std::size_t run, std::size_t step) const;

  std::vector<Run> runs_;
  std::size_t count_ = 0;
};

}  // namespace plr::core
