// The merge list: documents gathered to be written as one, with a bookmark each.
#include "plrin/pdf/pdf_editor.h"

#include <filesystem>
#include <string>

namespace plr::in::pdf {

namespace fs = std::filesystem;

// --- the merge list ---

struct PdfMergeList::Entry {
  fs::path file;
  bool own = false;  // written by this process (AddWritten)
  // MergeInto adds this to its running page total, so a wrong count would shift the bookmark
  // targets of the entries that follow.
  int pageCount = 0;
  bool passwordOmitted = true;
  std::string password;
  std::string bookmark;
};

PdfMergeList::PdfMergeList() = default;

PdfMergeList::~PdfMergeList() {
  for (auto& e : entries_) Wipe(e.password);
}

// Begins a new list and drops one still in progress, leaving that list's files on disk. The
// passwords are wiped before clear() because the entries can no longer be reached after it.
void PdfMergeList::Start(bool addBookmarks) {
  for (auto& e : entries_) Wipe(e.password);
  entries_.clear();
  started_ = true;
  addBookmarks_ = addBookmarks;
}

int PdfMergeList::Count() const {
  return static_cast<int>(entries_.size());
}

// n counts from 1, so n = 1 reads entries_[0]; 0, a negative number or one above Count() gives an
// empty path.
fs::path PdfMergeList::File(int n) const {
  if (n < 1 || n > Count()) return {};
  return entries_[static_cast<std::size_t>(n - 1)].file;
}

int PdfMergeList::Add(const fs::path& file, std::string_view password, bool passwordOmitted,
                      const std::string& bookmark) {
  if (!started_) {
    lastMessage_ = "the merge list was not started";
    return kFailed;
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    lastMessage_ = "no file " + file.string() + " to merge";
    return kFailed;
  }
  // A throwaway editor opens the file now, so that an unreadable document or a wrong password is
  // reported here rather than halfway through MergeInto, and so that the page count is known.
  PdfEditor probe;
  probe.Init();
  if (probe.ReadDocument(false, file.string(), password, passwordOmitted) != kOk) {
    lastMessage_ = probe.LastMessage();
    return kFailed;
  }
  Entry e;
  // Stored as an absolute path, since the file is opened again later and the working directory may
  // have changed by then.
  e.file = fs::absolute(file, ec);
  e.pageCount = probe.PageCount();
  e.passwordOmitted = passwordOmitted;
  if (!passwordOmitted) e.password.assign(password);
  e.bookmark = bookmark;
  entries_.push_back(std::move(e));
  return kOk;
}

int PdfMergeList::AddWritten(const fs::path& file, int pageCount, const std::string& bookmark) {
  std::error_code ec;
  if (!started_ || !fs::is_regular_file(file, ec) || pageCount < 1) {
    lastMessage_ =
        started_ ? "no written file " + file.string() + " to merge" : "the merge list was not started";
    return kFailed;
  }
  Entry e;
  e.file = fs::absolute(file, ec);
  e.own = true;
  e.pageCount = pageCount;
  e.bookmark = bookmark;
  entries_.push_back(std::move(e));
  return kOk;
}

// Reads the first entry straight into `merged`, which becomes the base, and opens each later one
// in its own editor to insert its pages. After a failure `merged` may already hold some of the
// entries.
int PdfMergeList::MergeInto(PdfEditor& merged) {
  if (!started_ || entries_.empty()) {
    lastMessage_ = "nothing to merge";
    return kFailed;
  }
  if (merged.HasDocument()) merged.ReleaseDocument();
  merged.Init();
  std::vector<Bookmark> bookmarks;
  int pagesBefore = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    auto read = [&e](PdfEditor& editor) {
      return e.own ? editor.ReadOwnDocument(e.file.string())
                   : editor.ReadDocument(false, e.file.string(), e.password, e.passwordOmitted);
    };
    if (i == 0) {
      if (read(merged) != kOk) {
        lastMessage_ = merged.LastMessage();
        return kFailed;
      }
    } else {
      PdfEditor source;
      source.Init();
      if (read(source) != kOk || merged.InsertPagesFrom(source, -1, 1, -1) != kOk) {
        // A failed read leaves its message in `source`, a failed insert may leave it in `merged`,
        // so the source is asked first.
        lastMessage_ = source.LastMessage().empty() ? merged.LastMessage() : source.LastMessage();
        return kFailed;
      }
    }
    if (addBookmarks_ && !e.bookmark.empty()) {
      Bookmark b;
      b.title = e.bookmark;
      b.fitType = 2;
      // Pages count from 1: entries of 3, 2 and 4 pages get bookmarks on pages 1, 4 and 6.
      b.pageNumber = pagesBefore + 1;
      bookmarks.push_back(b);
    }
    pagesBefore += e.pageCount;
  }
  if (addBookmarks_) merged.SetBookmarks(bookmarks);
  return kOk;
}

int PdfMergeList::Merge(const fs::path& output) {
  PdfEditor merged;
  if (MergeInto(merged) != kOk) return kFailed;
  if (merged.Optimize(true, true, true) != kOk || merged.Write(false, output.string(), true) != kOk) {
    lastMessage_ = merged.LastMessage();
    return kFailed;
  }
  return kOk;
}

// Ends the list whether or not it was merged. With deleteFiles, the files given to Add are removed
// as well as the written ones, and a failed removal is ignored. A second call does nothing until
// Start runs again.
void PdfMergeList::Finish(bool deleteFiles) {
  if (!started_) return;
  for (auto& e : entries_) {
    if (deleteFiles) {
      std::error_code ec;
      fs::remove(e.file, ec);
    }
    Wipe(e.password);
  }
  entries_.clear();
  started_ = false;
}

}  // namespace plr::in::pdf
