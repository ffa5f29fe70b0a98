// Page checksums of company files: every page of a company database keeps a checksum of its content
// and its page number in its last 8 bytes (the page's reserved bytes), computed when the page is
// written to the database file and verified whenever it is read from there. A page whose bytes
// changed below the engine (a failing disk, bit rot, a volume restored below the file system, a
// page written to the wrong place) fails its read with SQLITE_IOERR_DATA before anything uses it.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plr::data::sqlite {

// The reserved bytes a page's checksum takes.
inline constexpr int kChecksumBytes = 8;

// Installs the checking file layer as the engine's default (once per process): every database the
// process opens afterwards goes through it. Files without reserved bytes for the checksum (made
// before it, or by another program) are read and written as they are, unchecked.
void InstallPageChecks();

// The checksum of page `pageNumber` whose `size` bytes are at `page` (the last kChecksumBytes left
// out), as stored in them.
std::uint64_t PageChecksum(const unsigned char* page, std::size_t size, std::uint32_t pageNumber);

// Writes the checksum of every page of the database file `path` (with room for them, in use by no
// one): a file made by the engine in one go may have had pages written before the first page that
// reserves the room. False when it could not.
bool StampPageChecks(const std::filesystem::path& path);

// Whether the database file `path` keeps page checksums (its header reserves kChecksumBytes).
bool KeepsPageChecks(const std::filesystem::path& path);

// Verifies the checksum of every page of the database file `database` once, on a thread of its own:
// by plain reads of the whole file (a few tenths of a second for 500 MB the system has cached), and,
// should a page fail (it may be one a checkpoint is writing at that moment), through the engine on a
// read connection of its own, which settles it. `done` is called on that thread with kSound,
// kDamaged (with what was found) or kStopped (ended by the destructor, or the file could not be read).
enum class SweepResult { kSound, kDamaged, kStopped };
class PageSweep {
 public:
  using Done = std::function<void(SweepResult, const std::string& finding)>;
  PageSweep(std::filesystem::path database, Done done);
  ~PageSweep();  // stops the sweep and waits for its thread
  PageSweep(const PageSweep&) = delete;
  PageSweep& operator=(const PageSweep&) = delete;
  // Waits until the sweep has ended (and `done` was called).
  void Wait();

 private:
  void Run();
  SweepResult SweepThroughTheEngine(std::string& finding);
  std::filesystem::path database_;
  Done done_;
  std::mutex mu_;
  sqlite3* db_ = nullptr;
  bool stopped_ = false;
  bool finished_ = false;
  std::condition_variable ended_;
  pid_t owner_ = ::getpid();
  std::thread thread_;
};

}  // namespace plr::data::sqlite
