#include "platform/ui/qt/qt_renderer.h"

#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {

QtRenderer::QtRenderer() : typeAhead_(std::make_unique<TypeAhead>()) {}
QtRenderer::~QtRenderer() = default;

void QtRenderer::Opened(Window& window) {
  auto view = std::make_unique<View>(window);
  view->typeAhead = typeAhead_.get();
  view->Build(show_, userSizeDelayMs_);
  views_[&window] = std::move(view);
}

void QtRenderer::Changed(Window& window) {
  auto it = views_.find(&window);
  if (it != views_.end()) it->second->Sync();
}

void QtRenderer::Closed(Window& window, int) {
  auto it = views_.find(&window);
  if (it == views_.end()) return;
  it->second->closing = true;
  it->second->top->hide();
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
  // Qt's event loop sleeps until something happens (input, a timer, the window system) and handles
  // it; the wait ends once that gave the window an event. (The overload with a time limit never
  // sleeps: it would keep a core busy for as long as the window waits.)
  while (!window.HasEvents() && !window.closed) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
}

}  // namespace plr::ui::qt
