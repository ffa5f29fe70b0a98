/*
 * Keeps one process-wide clipboard pointer, swapped atomically; while it is null, callers get an
 * in-memory clipboard built on first use.
 */
#include "platform/ui/clipboard.h"

#include <atomic>

namespace plr::ui {
namespace {

MemoryClipboard& ProcessClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

std::atomic<Clipboard*> gClipboard{nullptr};

}  // namespace

Clipboard& CurrentClipboard() {
  Clipboard* c = gClipboard.load();
  return c ? *c : ProcessClipboard();
}

void SetClipboard(Clipboard* clipboard) {
  // Storing null brings back the same fallback object, not a fresh one.
  gClipboard.store(clipboard);
}

}  // namespace plr::ui
