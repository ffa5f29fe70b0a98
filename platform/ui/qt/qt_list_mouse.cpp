// The mouse on lists: a left press on a row selects it, a double click acts as the row's Enter.
#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {

void QtRenderer::View::HookListMouse(int id, ListView* view) {
  view->viewport()->installEventFilter(new EventHook(
      [this, id, view](QEvent* e) {
        const QEvent::Type type = e->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
          return false;
        }
        const auto* me = static_cast<QMouseEvent*>(e);
        if (type == QEvent::MouseMove) {
          // The list's own dragging would highlight the rows the mouse passes; the model's row stays.
          return (me->buttons() & Qt::LeftButton) != 0;
        }
        if (me->button() != Qt::LeftButton) return false;
        if (type == QEvent::MouseButtonRelease) return true;
        const QModelIndex index = view->indexAt(me->position().toPoint());
        if (type == QEvent::MouseButtonDblClick) {
          // The first click's selection refreshed the list; the double click acts on its row.
          if (!index.isValid()) return false;
          if (Live(id)) Act([&] { w.UserDoubleClickRow(id, index.row() + 1); });
          return true;
        }
        // The row is selected as the button goes down, as the window system's lists do: the model
        // takes it before anything it does for the press (a list given the focus refreshes its
        // rows) can come between the press and the release.
        if (index.isValid() && Live(id)) {
          Act([&] {
            w.UserSelectRow(id, index.row() + 1, ModifiersFromQt(me->modifiers()), index.column() + 1);
          });
        }
        return true;
      },
      view));
}

}  // namespace plr::ui::qt
