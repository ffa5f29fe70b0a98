/*
 * Compresses streams on the calling thread or on workers. Queue appends an object under the mutex
 * and may start a worker; Work takes objects in order, deflates each outside the lock with its
 * thread's own Deflater, and publishes the outcome that Done reads. A queued object must stay
 * alive and untouched until it is done.
 */
#include "platform/report/render/pdf_deflate.h"

#include <algorithm>

#include "platform/report/render/render.h"

namespace plr::report::pdf {

std::string_view Deflater::Run(const char* data, std::size_t size, int level) {
  // A libdeflate compressor's level is fixed when it is allocated, so another level needs a new
  // one.
  if (compressor_ != nullptr && level != level_) {
    libdeflate_free_compressor(compressor_);
    compressor_ = nullptr;
  }
  if (compressor_ == nullptr) {
    compressor_ = libdeflate_alloc_compressor(level);
    if (compressor_ == nullptr) throw RenderError("cannot compress the PDF pages");
    level_ = level;
  }
  // The buffer only grows, and is never filled before the compressor writes it.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
  if (bound > room_) {
    // At least doubling keeps slowly growing streams from reallocating each time.
    room_ = std::max(bound, 2 * room_);
    out_ = std::make_unique_for_overwrite<char[]>(room_);
  }
  const std::size_t written = libdeflate_zlib_compress(compressor_, data, size, out_.get(), bound);
  if (written == 0) throw RenderError("cannot compress the PDF pages");
  return {out_.get(), written};
}

Deflater& ThreadDeflater() {
  thread_local Deflater deflater;
  return deflater;
}

void DeflateWorkers::Queue(PendingObject* p) {
  bool another = false;
  {
    const std::lock_guard lock(mutex_);
    p->done = false;
    jobs_.push_back(p);
    // One idle worker and two queued streams start another, if the limit allows.
    another = idle_ < static_cast<int>(jobs_.size()) && tasks_.started() < threads_;
  }
  if (another) tasks_.Run([this] { Work(); });
  jobReady_.notify_one();
}

bool DeflateWorkers::Done(const PendingObject& p, bool wait) {
  std::unique_lock lock(mutex_);
  if (!wait && !p.done) return false;
  jobDone_.wait(lock, [&] { return p.done; });
  return true;
}

void DeflateWorkers::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  tasks_.Wait();
}

void DeflateWorkers::Work() {
  Deflater& own = ThreadDeflater();
  for (;;) {
    PendingObject* p = nullptr;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      jobReady_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // Checked after the wait instead of `stopping_`, so queued streams are finished before a
      // worker leaves.
      if (jobs_.empty()) return;
      p = jobs_.front();
      jobs_.pop_front();
    }
    bool failed = false;
    try {
      // Into the object's own buffer, which has room for all but incompressible bytes.
      const std::string_view compressed = own.Run(p->data.data(), p->data.size(), level_);
      p->data.assign(compressed);
    } catch (const RenderError&) {
      failed = true;
    }
    {
      // Set under the lock so a thread that sees `done` also sees the new data; `p` is not touched
      // afterwards, as its owner may reuse it.
      const std::lock_guard lock(mutex_);
      p->failed = failed;
      p->done = true;
    }
    jobDone_.notify_all();
  }
}

}  // namespace plr::report::pdf
