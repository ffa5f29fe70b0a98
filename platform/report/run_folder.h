// The private temporary folder of one report run and the names of its page files.
//
// Each run gets a new folder under the system's temporary folder (TMPDIR) that only the current
// user can enter (0700), with a unique name that carries the run's process id: a run removes the
// folders that runs of processes now gone left (env::RemoveLeftBehind). Page files are created in it
// exclusively (0600), so no other run, user or program can replace or read them. The folder and everything in
// it are removed when the RunFolder object goes away, on every path (normal end, early return, exception),
// unless the caller has handed the folder over with Release().
//
// A long report keeps its pages in the run's page pack instead (PackPage): one file in the folder,
// each page encoded and compressed (zstd) by a few threads of the pack's and written by another in the order
// the pages come, so that a run of any number of pages makes one file, a fraction of the pages'
// size, removed at once. A packed
// page's name is "~<pack>:<page>", which ReadPageFile reads from its pack while the folder is there
// (it is no path on disk; its short text keeps a list of many pages small).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/env/temporary.h"
#include "platform/report/page_picture.h"

namespace plr::report {

class RunFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RunFolder {
 public:
  // Creates the folder under `base` (the system's temporary folder when empty). Throws
  // RunFolderError when the folder cannot be made.
  explicit RunFolder(const std::filesystem::path& base = {}, std::string_view prefix = "plr-report-");
  ~RunFolder();
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Creates a new, empty page file for page `page` and returns its path: "page0001.plp", or with a
  // suffix when that name is taken ("page0001-2.plp"). Throws RunFolderError when it cannot.
  std::filesystem::path NextPageFileName(int page);
  // Creates the next page file for page `page` as NextPageFileName does and writes `bytes` into it
  // through the same descriptor; answers its path. Throws RunFolderError (the file removed) when it
  // cannot be created or written in full.
  std::filesystem::path WriteNextPage(int page, std::string_view bytes);

  // Keeps page `page` of the run: the first pages of a run (FilePages()) as page files
  // (WriteNextPage), any after them in the page pack (PackPage). Answers the page's path or name.
  std::filesystem::path KeepPage(int page, std::string bytes);
  // The same with the page's picture, encoded here or, once pages are packed, by the pack's threads.
  // With `used`, a picture encoded already is handed back there when there is one (else `used` is
  // left as it is), for the caller to free its strings and draw its next page in: the strings of a
  // page go back to the heap of the thread that made them, without its lock.
  std::filesystem::path KeepPage(int page, PagePicture picture, PagePicture* used = nullptr);
  // Pages a run keeps as files before it packs them (the tests set fewer).
  static int FilePages();
  static void SetFilePages(int pages);

  // Keeps the encoded bytes of the next page of the run in the page pack and answers the page's
  // name. Throws RunFolderError when the pack cannot be made or a page could not be written.
  std::filesystem::path PackPage(std::string bytes);
  // The same with the page's picture, encoded by the pack's threads; `used` as KeepPage gives it.
  std::filesystem::path PackPage(PagePicture picture, PagePicture* used = nullptr);

  // The page pack (run_folder.cpp).
  struct Pack;

  // Hands the folder over: it is no longer removed by this object; the caller owns it (its packed
  // pages stay readable while the process runs).
  std::filesystem::path Release();
  // Removes the folder and its files now (what the destructor does). Safe to call twice.
  void Remove() noexcept;

 private:
  // Creates the page file exclusively; `fd` receives its open descriptor.
  std::filesystem::path CreatePageFile(int page, int& fd);

  void ClosePack() noexcept;
  // Hands a page (its bytes, or its picture to encode) to the pack, made when there is none.
  std::filesystem::path HandToPack(std::string bytes, std::optional<PagePicture> picture, PagePicture* used);

  std::filesystem::path path_;
  bool owned_ = false;
  std::shared_ptr<Pack> pack_;
  env::InUseLock inUse_;  // held while this object has the folder
};

// A packed page's name ("~<pack>:<page>"), and the pack and page a name gives (nullopt when it is
// no packed page's name): a list of many pages keeps the consecutive pages of one pack as numbers.
using core::PackedPageName;
using core::PackedPageNumber;

// The bytes of a packed page (its name as PackPage gave it); nullopt when `name` is not a packed
// page's name. Throws RunFolderError when its pack is gone or the page cannot be read. Safe from any
// thread; a page not yet on file is waited for.
std::optional<std::string> ReadPackedPage(const std::filesystem::path& name);
// The same read into `room` (grown as a page needs and never shrunk, so that a thread reading page
// after page allocates and clears no buffer): the page's bytes there, until the next read into it.
std::optional<std::string_view> ReadPackedPageInto(const std::filesystem::path& name, std::string& room);
// The first `size` bytes of a packed page (all of it when it is shorter), decompressed no further; as
// ReadPackedPage otherwise.
std::optional<std::string> ReadPackedPageHead(const std::filesystem::path& name, std::size_t size);
// Writes a packed page again with `bytes` (what WritePageFile does to a page file); false when `name`
// is not a packed page's name. Throws RunFolderError as ReadPackedPage does, or when it cannot write.
bool WritePackedPage(const std::filesystem::path& name, const std::string& bytes);

// Writes a page file (replacing its content), or a packed page again, and reads either back. Both
// throw PageFileError with the path and the reason.
void WritePageFile(const std::filesystem::path& path, const PagePicture& page);
PagePicture ReadPageFile(const std::filesystem::path& path);
// Reads only the header; nullopt when the file is not a page file (missing or wrong key, short).
std::optional<PageHeader> ReadPageHeader(const std::filesystem::path& path);
// DumpPage (page_picture.h) of each page file in turn.
std::string DumpPages(const core::PageList& pageFiles);

}  // namespace plr::report
