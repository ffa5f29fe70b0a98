#include "platform/report/render/pdf_deflate.h"

#include <algorithm>

#include "platform/report/render/render.h"

namespace plr::report::pdf {

std::string_view Deflater::Run(const char* data, std::size_t size, int level) {
  if (ready_ && level != level_) {
    deflateEnd(&z_);
    z_ = z_stream{};
    ready_ = false;
  }
  if (!ready_) {
    if (deflateInit(&z_, level) != Z_OK) throw RenderError("cannot compress the PDF pages");
    ready_ = true;
    level_ = level;
  } else {
    deflateReset(&z_);
  }
  // The buffer only grows, and is never filled before deflate writes it.
  const std::size_t bound = deflateBound(&z_, static_cast<uLong>(size));
  if (bound > room_) {
    room_ = std::max(bound, 2 * room_);
    out_ = std::make_unique_for_overwrite<char[]>(room_);
  }
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_.avail_in = static_cast<uInt>(size);
  z_.next_out = reinterpret_cast<Bytef*>(out_.get());
  z_.avail_out = static_cast<uInt>(bound);
  if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw RenderError("cannot compress the PDF pages");
  return {out_.get(), bound - z_.avail_out};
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
      const std::lock_guard lock(mutex_);
      p->failed = failed;
      p->done = true;
    }
    jobDone_.notify_all();
  }
}

}  // namespace plr::report::pdf
