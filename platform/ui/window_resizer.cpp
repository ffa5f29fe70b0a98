#include "platform/ui/window_resizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

namespace plr::ui {
namespace {

// Dialog units between two controls of one run (a button bar), and how near a run must come to a
// growing control's edge to count as ending (or starting) there.
constexpr int kRunGap = 8;
constexpr int kEdgeSlack = 12;
// The least size a growing control shrinks to in a window made smaller than its design.
constexpr int kLeast = 10;

bool GrowsByKind(const Control& c) {
  switch (c.kind) {
    case ControlKind::kList:
    case ControlKind::kSheet:
      return true;
    case ControlKind::kText:
      return !c.singleLine;
    case ControlKind::kImage:
      return c.hscroll || c.vscroll;  // a view over a picture
    default:
      return false;
  }
}

// Kinds that hold the controls lying inside them.
bool Encloses(ControlKind kind) {
  return kind == ControlKind::kGroup || kind == ControlKind::kOption || kind == ControlKind::kPanel ||
         kind == ControlKind::kBox;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

long Area(const Rect& r) {
  return static_cast<long>(r.width) * r.height;
}

// One direction of a container: the stretches of it where controls grow, each with its share of
// the container's growth, and where the points of the design go.
class Axis {
 public:
  struct Segment {
    int from = 0, to = 0;  // relative to the container
    int growth = 0;
    int before = 0;  // the growth of the segments before it
  };

  // The intervals of the growing controls and the container's growth.
  Axis(std::vector<std::pair<int, int>> spans, int growth) {
    std::sort(spans.begin(), spans.end());
    for (const auto& [from, to] : spans) {
      if (to <= from) continue;
      if (!segments_.empty() && from < segments_.back().to) {
        segments_.back().to = std::max(segments_.back().to, to);
      } else {
        segments_.push_back({from, to, 0, 0});
      }
    }
    Share(growth);
  }

  const std::vector<Segment>& segments() const { return segments_; }
  int total() const { return total_; }

  // Where a point of the design goes: moved by the growth before it, stretched within a segment.
  int Map(int p) const {
    for (const Segment& s : segments_) {
      if (p <= s.from) return p + s.before;
      if (p < s.to) {
        const double part = static_cast<double>(p - s.from) / (s.to - s.from);
        return p + s.before + static_cast<int>(std::lround(part * s.growth));
      }
    }
    return p + total_;
  }

  // The segments an interval overlaps (first and last index), none when it lies between them.
  std::optional<std::pair<std::size_t, std::size_t>> Overlapped(int lo, int hi) const {
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const Segment& s = segments_[i];
      if (lo < s.to && hi > s.from) {
        if (!found) found = std::pair(i, i);
        found->second = i;
      }
    }
    return found;
  }

 private:
  // Shares the growth by the segments' lengths (largest remainders take the units left over); a
  // segment shrinks at most to the least size.
  void Share(int growth) {
    if (segments_.empty()) return;
    long length = 0;
    for (const Segment& s : segments_) length += s.to - s.from;
    const int sign = growth < 0 ? -1 : 1;
    const long amount = static_cast<long>(growth) * sign;
    std::vector<std::pair<long, std::size_t>> remainders;
    long given = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const long exact = amount * (segments_[i].to - segments_[i].from);
      segments_[i].growth = static_cast<int>(exact / length);
      given += segments_[i].growth;
      remainders.emplace_back(exact % length, i);
    }
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < amount && k < remainders.size(); ++k, ++given) {
      ++segments_[remainders[k].second].growth;
    }
    int before = 0;
    for (Segment& s : segments_) {
      s.growth *= sign;
      if (s.growth < 0) s.growth = std::max(s.growth, std::min(0, kLeast - (s.to - s.from)));
      s.before = before;
      before += s.growth;
    }
    total_ = before;
  }

  std::vector<Segment> segments_;
  int total_ = 0;
};

}  // namespace

// The layout of one pass: which control holds which, which grow, and the new places.
struct WindowResizer::Layout {
  const Window& w;
  const std::vector<Rect>& design;
  const std::map<int, int>& strategies;
  std::vector<int> holder;             // the control laid out within (0 the window, -1 not laid out)
  std::vector<std::vector<int>> held;  // what each control (0: the window) holds
  std::vector<std::optional<std::pair<bool, bool>>> grows;
  std::vector<std::optional<Rect>> placed;

  Layout(const Window& window, const std::vector<Rect>& rects, const std::map<int, int>& strategy)
      : w(window), design(rects), strategies(strategy) {
    const std::size_t n = design.size();
    holder.assign(n + 1, -1);
    held.assign(n + 1, {});
    grows.assign(n + 1, std::nullopt);
    placed.assign(n + 1, std::nullopt);
    for (std::size_t i = 1; i <= n; ++i) holder[i] = HolderOf(static_cast<int>(i));
    for (std::size_t i = 1; i <= n; ++i) {
      if (holder[i] >= 0) held[static_cast<std::size_t>(holder[i])].push_back(static_cast<int>(i));
    }
  }

  const Control& Ctl(int id) const { return w.Ctl(id); }
  const Rect& Design(int id) const { return design[static_cast<std::size_t>(id - 1)]; }
  std::optional<int> Explicit(int id) const {
    auto it = strategies.find(id);
    return it == strategies.end() ? std::nullopt : std::optional<int>(it->second);
  }

  // Menus, toolbars and what they hold keep their places; so do tabs (the sheet has the place).
  bool Skipped(int id) const {
    for (int c = id; c != 0; c = Ctl(c).parent) {
      switch (Ctl(c).kind) {
        case ControlKind::kMenuBar:
        case ControlKind::kMenu:
        case ControlKind::kItem:
        case ControlKind::kSeparator:
        case ControlKind::kToolbar:
          return true;
        default:
          break;
      }
      if (c == id && Ctl(c).kind == ControlKind::kTab) return true;
    }
    return false;
  }

  bool LeftOut(int id) const {
    for (int c = id; c > 0; c = holder[static_cast<std::size_t>(c)]) {
      if (auto s = Explicit(c); s && (*s & kLeftOut)) return true;
    }
    return false;
  }

  // The container a control is laid out in: its tab or group, or the smallest panel, box, group or
  // option among its fellows that it lies inside.
  int HolderOf(int id) const {
    if (Skipped(id)) return -1;
    const Control& c = Ctl(id);
    int best = c.parent;
    long bestArea = 0;
    for (std::size_t i = 1; i <= design.size(); ++i) {
      const int q = static_cast<int>(i);
      const Control& other = Ctl(q);
      if (q == id || other.parent != c.parent || !Encloses(other.kind)) continue;
      const Rect& r = Design(q);
      if (Area(r) <= Area(Design(id)) || !Inside(Design(id), r)) continue;
      if (best == c.parent || Area(r) < bestArea) {
        best = q;
        bestArea = Area(r);
      }
    }
    return best;
  }

  std::pair<bool, bool> Grows(int id) {
    auto& known = grows[static_cast<std::size_t>(id)];
    if (known) return *known;
    std::pair<bool, bool> g{false, false};
    if (auto s = Explicit(id)) {
      g = {(*s & kGrowWidth) != 0, (*s & kGrowHeight) != 0};
    } else if (GrowsByKind(Ctl(id))) {
      g = {true, true};
    } else if (Encloses(Ctl(id).kind)) {
      for (int child : held[static_cast<std::size_t>(id)]) {
        if (LeftOut(child)) continue;
        const auto [x, y] = Grows(child);
        g.first = g.first || x;
        g.second = g.second || y;
      }
    }
    known = g;
    return g;
  }

  // Lays out what a container holds: `from` its design place, `to` its new one.
  void LayOut(int container, const Rect& from, const Rect& to) {
    std::vector<int> children;
    for (int id : held[static_cast<std::size_t>(container)]) {
      if (!LeftOut(id)) children.push_back(id);
    }
    if (children.empty()) return;
    const Direction across = Place(children, from, to.width - from.width, true);
    const Direction down = Place(children, from, to.height - from.height, false);
    for (std::size_t k = 0; k < children.size(); ++k) {
      const int id = children[k];
      const Rect& r = Design(id);
      Rect n = r;
      n.x = to.x + across.from[k];
      n.width = across.to[k] - across.from[k];
      n.y = to.y + down.from[k];
      n.height = down.to[k] - down.from[k];
      placed[static_cast<std::size_t>(id)] = n;
    }
    for (int id : children) {
      const Rect& n = *placed[static_cast<std::size_t>(id)];
      if (Ctl(id).kind == ControlKind::kSheet) {
        for (int tab : w.Children(id)) {
          if (Ctl(tab).kind == ControlKind::kTab) LayOut(tab, Design(id), n);
        }
      }
      LayOut(id, Design(id), n);
    }
  }

  // Where the controls of a container go along one direction (relative to the container).
  struct Direction {
    std::vector<int> from, to;
  };

  // Lays the controls out along one direction (`across`: horizontally) for the container's growth.
  // The growing controls side by side in it (in one row, for the horizontal direction) share the
  // growth; rows that lie apart each take all of it. A control that keeps its size moves by the
  // growth of its row before it; one beside a growing control stays at its start unless its run ends
  // at the far edge (and does not start at the near one): then the run moves with that edge. A
  // control the procedure gave a strategy moves with the container's far edge or stays.
  Direction Place(const std::vector<int>& children, const Rect& container, int growth, bool across) {
    auto lo = [&](int id) { return across ? Design(id).x - container.x : Design(id).y - container.y; };
    auto hi = [&](int id) { return lo(id) + (across ? Design(id).width : Design(id).height); };
    // The extent across the direction (rows for the horizontal one).
    auto rowLo = [&](int id) { return across ? Design(id).y : Design(id).x; };
    auto rowHi = [&](int id) {
      return rowLo(id) + std::max(1, across ? Design(id).height : Design(id).width);
    };
    auto sameRow = [&](int a, int b) { return rowLo(a) < rowHi(b) && rowLo(b) < rowHi(a); };
    auto growsHere = [&](int id) {
      const auto g = Grows(id);
      return across ? g.first : g.second;
    };

    // The rows of growing controls: connected by lying side by side.
    std::vector<int> growing;
    for (int id : children) {
      if (growsHere(id)) growing.push_back(id);
    }
    std::vector<std::size_t> rowOf(growing.size());
    std::iota(rowOf.begin(), rowOf.end(), 0);
    auto root = [](std::vector<std::size_t>& set, std::size_t i) {
      while (set[i] != i) i = set[i] = set[set[i]];
      return i;
    };
    for (std::size_t i = 0; i < growing.size(); ++i) {
      for (std::size_t j = i + 1; j < growing.size(); ++j) {
        if (sameRow(growing[i], growing[j])) rowOf[root(rowOf, i)] = root(rowOf, j);
      }
    }
    // The direction as a row sees it: its growing controls' spans, and all of them for what lies in
    // no row. Axes are made once per set of rows.
    std::map<std::vector<std::size_t>, std::size_t> axisOf;
    std::vector<Axis> axes;
    auto axisFor = [&](const std::vector<std::size_t>& rows) {
      auto it = axisOf.find(rows);
      if (it != axisOf.end()) return it->second;
      std::vector<std::pair<int, int>> spans;
      for (std::size_t i = 0; i < growing.size(); ++i) {
        if (rows.empty() || std::binary_search(rows.begin(), rows.end(), root(rowOf, i))) {
          spans.emplace_back(lo(growing[i]), hi(growing[i]));
        }
      }
      axes.emplace_back(std::move(spans), growth);
      return axisOf[rows] = axes.size() - 1;
    };
    auto rowsBeside = [&](int id) {
      std::vector<std::size_t> rows;
      for (std::size_t i = 0; i < growing.size(); ++i) {
        if (sameRow(id, growing[i])) rows.push_back(root(rowOf, i));
      }
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      return rows;
    };

    Direction out;
    out.from.resize(children.size());
    out.to.resize(children.size());
    std::vector<std::size_t> beside;  // indices of controls beside a growing one
    std::vector<std::size_t> axisIndex(children.size());
    for (std::size_t k = 0; k < children.size(); ++k) {
      const int id = children[k];
      axisIndex[k] = axisFor(rowsBeside(id));
      const Axis& axis = axes[axisIndex[k]];
      const int size = hi(id) - lo(id);
      if (growsHere(id)) {
        out.from[k] = axis.Map(lo(id));
        out.to[k] = out.from[k] + std::max(std::min(size, kLeast), axis.Map(hi(id)) - out.from[k]);
        continue;
      }
      int shift = 0;
      if (auto s = Explicit(id)) {
        shift = (*s & (across ? kMoveRight : kMoveDown)) ? growth : 0;
      } else if (axis.Overlapped(lo(id), hi(id))) {
        beside.push_back(k);
      } else {
        shift = axis.Map(lo(id)) - lo(id);
      }
      out.from[k] = lo(id) + shift;
      out.to[k] = hi(id) + shift;
    }
    // Runs: controls one after the other along the direction, in one row, at most a small gap apart.
    std::vector<std::size_t> run(beside.size());
    std::iota(run.begin(), run.end(), 0);
    for (std::size_t i = 0; i < beside.size(); ++i) {
      for (std::size_t j = i + 1; j < beside.size(); ++j) {
        const int a = children[beside[i]], b = children[beside[j]];
        const int gap = std::max(lo(a), lo(b)) - std::min(hi(a), hi(b));
        if (axisIndex[beside[i]] == axisIndex[beside[j]] && sameRow(a, b) && gap <= kRunGap) {
          run[root(run, i)] = root(run, j);
        }
      }
    }
    for (std::size_t i = 0; i < beside.size(); ++i) {
      if (root(run, i) != i) continue;
      const Axis& axis = axes[axisIndex[beside[i]]];
      int first = 1 << 30, last = -(1 << 30);
      std::size_t firstSegment = axis.segments().size(), lastSegment = 0;
      for (std::size_t j = 0; j < beside.size(); ++j) {
        if (root(run, j) != i) continue;
        const int id = children[beside[j]];
        first = std::min(first, lo(id));
        last = std::max(last, hi(id));
        const auto over = axis.Overlapped(lo(id), hi(id));
        firstSegment = std::min(firstSegment, over->first);
        lastSegment = std::max(lastSegment, over->second);
      }
      const Axis::Segment& start = axis.segments()[firstSegment];
      const Axis::Segment& end = axis.segments()[lastSegment];
      const bool withFarEdge = last >= end.to - kEdgeSlack && first > start.from + kEdgeSlack;
      const int moved = withFarEdge ? end.before + end.growth : start.before;
      for (std::size_t j = 0; j < beside.size(); ++j) {
        if (root(run, j) != i) continue;
        const std::size_t k = beside[j];
        out.from[k] = lo(children[k]) + moved;
        out.to[k] = hi(children[k]) + moved;
      }
    }
    return out;
  }
};

WindowResizer::WindowResizer(WindowManager& manager) : wm_(manager) {
  wm_.AddItem(*this, WindowManager::kPriorityFirst);
  if (wm_.HasWindow()) Init();
}

WindowResizer::~WindowResizer() {
  if (wm_.HasWindow() && !wm_.killed()) wm_.RemoveItem(*this);
}

void WindowResizer::Init() {
  const Window& w = wm_.window();
  designWidth_ = w.at.width;
  designHeight_ = w.at.height;
  rects_.clear();
  for (const auto& c : w.controls()) rects_.push_back(c.at);
}

void WindowResizer::SetDesignSize(int width, int height) {
  designWidth_ = width;
  designHeight_ = height;
}

void WindowResizer::Resize() {
  if (rects_.empty()) Init();
  Window& w = wm_.window();
  if (designWidth_ <= 0 || designHeight_ <= 0 || w.at.width <= 0 || w.at.height <= 0) return;
  const std::size_t n = std::min(rects_.size(), static_cast<std::size_t>(w.ControlCount()));
  const std::vector<Rect> design(rects_.begin(), rects_.begin() + static_cast<std::ptrdiff_t>(n));
  Layout layout(w, design, strategies_);
  layout.LayOut(0, Rect{0, 0, designWidth_, designHeight_}, Rect{0, 0, w.at.width, w.at.height});
  for (std::size_t i = 1; i <= n; ++i) {
    if (const auto& r = layout.placed[i]) w.Ctl(static_cast<int>(i)).at = *r;
  }
  w.Touch();
}

Level WindowResizer::TakeEvent(const Event& e) {
  // Laid out when the window opens (at a kept size, or one the procedure gave it) and when sized.
  if ((e.kind == EventKind::kSized || e.kind == EventKind::kOpenWindow) && e.control == 0) Resize();
  return Level::kBenign;
}

}  // namespace plr::ui
