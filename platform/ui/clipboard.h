// The system clipboard as the window layer sees it: plain text in and out.
//
// Code that copies, cuts or pastes (edit context menus) goes through CurrentClipboard(). The
// clipboard is the environment seam's (platform/env/env.h): the process starts with an in-memory
// clipboard; the Qt side installs the desktop's (qt/qt_desktop_services.h) and tests install their
// own MemoryClipboard or a RecordingEnvironment.
#pragma once

#include "platform/env/env.h"

namespace plr::ui {

using Clipboard = env::Clipboard;
using MemoryClipboard = env::MemoryClipboard;

// The clipboard in use. Installing nullptr returns to the process's in-memory clipboard; the
// installed object must outlive its use.
inline Clipboard& CurrentClipboard() {
  return env::CurrentClipboard();
}
inline void SetClipboard(Clipboard* clipboard) {
  env::SetClipboard(clipboard);
}

}  // namespace plr::ui
