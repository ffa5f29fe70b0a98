// The mouse on lists, and drag and drop between the controls of a window: a left press on a row
// selects it, a double click acts as the row's Enter, a drag from a list that carries something
// (its drag ids) goes to a control that accepts it (its drop ids) as the model's drag and drop.
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {
namespace {

// The format of what a drag started by the renderer carries: the window it left (the process and
// the window, so a drag from another window or program is not taken for one of this window's), the
// control and row it left, and the control's drag ids, one a line.
const QString kDragFormat = QStringLiteral("application/x-plr-window-drag");

struct DragData {
  QByteArray window;
  int control = 0;
  int row = 0;
  std::vector<std::string> ids;
};

std::optional<DragData> ReadDrag(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kDragFormat)) return std::nullopt;
  const QList<QByteArray> lines = data->data(kDragFormat).split('\n');
  if (lines.size() < 3) return std::nullopt;
  DragData d;
  d.window = lines[0];
  d.control = lines[1].toInt();
  d.row = lines[2].toInt();
  for (qsizetype i = 3; i < lines.size(); ++i) d.ids.push_back(lines[i].toStdString());
  return d;
}

}  // namespace

QByteArray QtRenderer::View::DragWindow() const {
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(&w));
}

void QtRenderer::View::HookListMouse(int id, ListView* view) {
  // Where the left button went down on a row (row 0: not on a row, or a drag has taken the press).
  struct Press {
    int row = 0;
    QPoint at;
  };
  auto press = std::make_shared<Press>();
  view->viewport()->installEventFilter(new EventHook(
      [this, id, view, press](QEvent* e) {
        const QEvent::Type type = e->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
          return false;
        }
        const auto* me = static_cast<QMouseEvent*>(e);
        if (type == QEvent::MouseMove) {
          if (!(me->buttons() & Qt::LeftButton)) return false;
          // The list's own dragging would highlight the rows the mouse passes; the model's row stays.
          // Past the desktop's start distance a list that carries something starts a drag of the row.
          if (press->row > 0 && Live(id) && !w.Ctl(id).dragIds.empty() &&
              (me->position().toPoint() - press->at).manhattanLength() >= QApplication::startDragDistance()) {
            StartDrag(id, view, std::exchange(press->row, 0), press->at);
          }
          return true;
        }
        if (me->button() != Qt::LeftButton) return false;
        press->row = 0;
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
          press->row = index.row() + 1;
          press->at = me->position().toPoint();
          Act([&] {
            w.UserSelectRow(id, index.row() + 1, ModifiersFromQt(me->modifiers()), index.column() + 1);
          });
        }
        return true;
      },
      view));
}

void QtRenderer::View::StartDrag(int id, ListView* view, int row, QPoint at) {
  QByteArray carried = DragWindow() + '\n' + QByteArray::number(id) + '\n' + QByteArray::number(row);
  for (const std::string& d : w.Ctl(id).dragIds) carried += '\n' + QByteArray::fromStdString(d);
  auto* data = new QMimeData;
  data->setData(kDragFormat, carried);
  auto* drag = new QDrag(view);
  drag->setMimeData(data);
  // The row goes with the mouse.
  const QRect cell = view->visualRect(view->model()->index(row - 1, 0));
  const QRect band =
      QRect(0, cell.top(), view->viewport()->width(), cell.height()) & view->viewport()->rect();
  if (!band.isEmpty()) {
    drag->setPixmap(view->viewport()->grab(band));
    drag->setHotSpot(at - band.topLeft());
  }
  // Qt's drag loop runs until the button is released; a drop on a control of this window reaches
  // the model there (HookDrop), which handles it once the loop has ended.
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void QtRenderer::View::HookDrop(int id, QWidget* target, ListView* list) {
  target->setAcceptDrops(true);
  target->installEventFilter(new EventHook(
      [this, id, list](QEvent* e) {
        const QEvent::Type type = e->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* de = static_cast<QDropEvent*>(e);
        const std::optional<DragData> drag = ReadDrag(de->mimeData());
        if (!drag) return false;  // not a drag of a window's control (text dragged into an entry)
        // Taken when it left this window's control and carries an id the control accepts.
        bool accepts = drag->window == DragWindow() && Live(id) && Live(drag->control);
        if (accepts) {
          const std::vector<std::string>& ids = w.Ctl(id).dropIds;
          accepts = std::any_of(drag->ids.begin(), drag->ids.end(), [&](const std::string& d) {
            return std::find(ids.begin(), ids.end(), d) != ids.end();
          });
        }
        if (!accepts) {
          de->ignore();
          return true;
        }
        // Ctrl held copies, as the window system shows it at the mouse.
        de->setDropAction(de->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        de->accept();
        if (type == QEvent::Drop) {
          int row = 0;
          if (list != nullptr) {
            const QModelIndex index = list->indexAt(de->position().toPoint());
            if (index.isValid()) row = index.row() + 1;
          }
          Act([&] { w.UserDragDrop(drag->control, drag->row, id, row, ModifiersFromQt(de->modifiers())); });
        }
        return true;
      },
      target));
}

}  // namespace plr::ui::qt
