#include "platform/ui/qt/qt_renderer.h"

#include <algorithm>

#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {

QtRenderer::QtRenderer() : typeAhead_(std::make_unique<TypeAhead>()) {
  typeAhead_->Live();
}
QtRenderer::~QtRenderer() {
  typeAhead_->Ended();
}

void QtRenderer::Opened(Window& window) {
  if (window.showAfter > 0) {
    waiting_[&window] = std::chrono::steady_clock::now() + std::chrono::milliseconds(window.showAfter * 10);
    return;
  }
  Show(window);
}

void QtRenderer::Show(Window& window) {
  waiting_.erase(&window);
  auto view = std::make_unique<View>(window);
  view->typeAhead = typeAhead_.get();
  view->opener = QApplication::activeWindow();
  view->Build(show_, userSizeDelayMs_);
  views_[&window] = std::move(view);
}

std::optional<std::chrono::steady_clock::time_point> QtRenderer::ShownAt(const Window& window) const {
  auto it = waiting_.find(&window);
  if (it == waiting_.end()) return std::nullopt;
  return it->second;
}

void QtRenderer::Changed(Window& window) {
  if (auto at = ShownAt(window)) {
    // Built when its time comes, as it then stands.
    if (std::chrono::steady_clock::now() >= *at) Show(window);
    return;
  }
  auto it = views_.find(&window);
  if (it != views_.end()) it->second->Sync();
}

void QtRenderer::Closed(Window& window, int) {
  waiting_.erase(&window);
  auto it = views_.find(&window);
  if (it == views_.end()) return;
  View& view = *it->second;
  view.closing = true;
  // The keyboard goes back to the window this one was opened over, as a window manager gives it
  // (without one nothing has it, and the keys typed next were lost): they reach that window.
  const bool hadKeyboard = view.top->isActiveWindow() || QApplication::activeWindow() == nullptr;
  view.top->hide();
  if (hadKeyboard && view.opener != nullptr && view.opener->isVisible()) view.opener->activateWindow();
  views_.erase(it);
}

QWidget* QtRenderer::WindowWidget(const Window& window) const {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second->top.get();
}

QWidget* QtRenderer::ControlWidget(const Window& window, int control) const {
  auto it = views_.find(&window);
  if (it == views_.end()) return nullptr;
  auto w = it->second->widgets.find(control);
  return w == it->second->widgets.end() ? nullptr : w->second;
}

bool QtRenderer::Grab(Window& window, const std::string& path) {
  if (ShownAt(window)) Show(window);
  auto it = views_.find(&window);
  if (it == views_.end()) return false;
  it->second->Sync();
  QWidget* top = it->second->top.get();
  if (!top->isVisible()) {
    top->setAttribute(Qt::WA_DontShowOnScreen, true);
    top->show();
    it->second->Sync();  // what only a shown window can take (the position of a scrolled picture)
  }
  QApplication::processEvents();
  return top->grab().save(Q(path), "PNG");
}

void QtHost::Abandoned(Window& window) noexcept {
  try {
    renderer_.Closed(window, 0);
  } catch (...) {
  }
}

void QtHost::WaitForInput(Window& window) {
  renderer_.Changed(window);
  QTimer timer;
  if (window.timer > 0) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [&window] { window.TimerTick(); });
    timer.start(window.timer * 10);
  }
  // A window waiting to be shown is shown when its time comes, whatever else happens meanwhile.
  QTimer showing;
  if (auto at = renderer_.ShownAt(window)) {
    showing.setSingleShot(true);
    QObject::connect(&showing, &QTimer::timeout, &showing, [this, &window] { renderer_.Changed(window); });
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - std::chrono::steady_clock::now());
    showing.start(std::max(left, std::chrono::milliseconds(0)));
  }
  // Qt's event loop sleeps until something happens (input, a timer, the window system) and handles
  // it; the wait ends once that gave the window an event. (The overload with a time limit never
  // sleeps: it would keep a core busy for as long as the window waits.)
  while (!window.HasEvents() && !window.closed) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
}

void QtHost::TakeInputMeanwhile(Window& window) {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook_) return;
  // The window as it stands (its thermometer), then what the window system has for the program:
  // clicks and keys reach the windows' models, the windows are drawn. Nothing waits.
  renderer_.Changed(window);
  QApplication::processEvents(QEventLoop::AllEvents);
  nextLook_ = std::chrono::steady_clock::now() + kMeanwhileLook;
}

}  // namespace plr::ui::qt
