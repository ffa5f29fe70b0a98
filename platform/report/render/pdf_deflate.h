// Deflating a PDF file's streams: one deflater kept with each thread from one file to the next, and
// worker threads that deflate streams handed to them while the writing thread goes on.
//
// The writer hands a stream over (DeflateWorkers::Queue) and writes it to the file when it is done
// (DeflateWorkers::Done), every object in the order it was made, so the file is the same bytes
// whatever the number of threads.
#pragma once

#include <libdeflate.h>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/kept_threads.h"

namespace plr::report::pdf {

// Deflates stream bytes at a level into zlib-wrapped deflate data (a PDF's /FlateDecode), one
// compressor kept from one stream to the next. libdeflate, not zlib: every stream is in memory
// whole, and compressing a whole buffer at once takes about half of zlib's time at the same level,
// for files a little smaller.
class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
  }
  // The bytes compressed (valid until the next call). Throws RenderError.
  std::string_view Run(const char* data, std::size_t size, int level);

 private:
  libdeflate_compressor* compressor_ = nullptr;
  int level_ = 0;
  std::unique_ptr<char[]> out_;
  std::size_t room_ = 0;
};

// The calling thread's deflater, kept with the thread from one file to the next: a compressor's
// tables are some hundreds of KiB, and made for every file they were fresh pages to fault in again.
// Each use takes the bytes it returns before the thread deflates anything else.
Deflater& ThreadDeflater();

// An object on its way to the file: its text, or a stream's entries and bytes (deflated by a
// worker; `done` and `failed` are the worker's to set, under the workers' lock).
struct PendingObject {
  int id = 0;
  bool stream = false;
  std::string text;  // the object, or a stream's dictionary entries
  std::string data;  // a stream's bytes, deflated once done
  bool done = true;
  bool failed = false;
};

// Threads that deflate queued streams, started as streams wait (up to `threads`) as tasks on the
// process's kept threads.
class DeflateWorkers {
 public:
  DeflateWorkers() = default;
  DeflateWorkers(const DeflateWorkers&) = delete;
  DeflateWorkers& operator=(const DeflateWorkers&) = delete;
  ~DeflateWorkers() { Stop(); }

  // How many may run (0: none; every stream is deflated by the writer) and at what level; before
  // the first stream.
  void SetThreads(int threads) { threads_ = threads; }
  void SetLevel(int level) { level_ = level; }
  int threads() const { return threads_; }
  // How many were started.
  int started() const { return tasks_.started(); }

  // Hands `p`'s bytes to a worker, which deflates them in place and marks `p` done (or failed). A
  // worker more is started only while every one started is busy: a short document's few streams
  // start few threads (each maps its own deflate tables).
  void Queue(PendingObject* p);
  // Whether `p` is done; with `wait`, waits until it is (and returns true).
  bool Done(const PendingObject& p, bool wait);
  // Lets the workers finish the streams queued and waits for them.
  void Stop();

 private:
  // A worker: deflates the streams it takes, each into the object's own bytes.
  void Work();

  int threads_ = 0;
  int level_ = 1;
  core::TaskGroup tasks_;
  int idle_ = 0;  // workers waiting for a stream
  std::mutex mutex_;
  std::condition_variable jobReady_, jobDone_;
  std::deque<PendingObject*> jobs_;  // streams not yet taken by a worker
  bool stopping_ = false;
};

}  // namespace plr::report::pdf
