/*
 * Turns a list of order terms into SQL text for reading rows on from a known position, and runs no
 * SQL itself. The order clause and both forms of the condition derive each term's direction from
 * its descending flag and the reading direction, so callers must pass the same parts and direction
 * to them. Term i is bound to parameter firstParam + i throughout. An empty list yields empty text
 * or no parts.
 */
#include "platform/data/sqlite/keyset.h"

#include "platform/data/db.h"

namespace plr::data::sqlite {

namespace {

// The term as the left operand of a comparison (see db::NoCaseOnBothSides).
std::string Operand(const OrderPart& p) {
  return p.noCase && db::NoCaseOnBothSides() ? p.expr + " COLLATE PLRNOCASE" : p.expr;
}

std::string Param(const OrderPart& p, int n) {
  std::string s = "?" + std::to_string(n);
  if (p.noCase) s += " COLLATE PLRNOCASE";
  return s;
}

// Neighbouring terms, from begin up to but excluding end, that one row-value comparison can cover.
struct Run {
  std::size_t begin, end;
  bool ascending;  // values grow in the direction of reading
};

std::string Lhs(const std::vector<OrderPart>& parts, const Run& r) {
  if (r.end - r.begin == 1) return Operand(parts[r.begin]);
  std::string s = "(";
  for (std::size_t i = r.begin; i < r.end; ++i) s += (i > r.begin ? ", " : "") + Operand(parts[i]);
  return s + ")";
}

std::string Rhs(const std::vector<OrderPart>& parts, const Run& r, int firstParam) {
  // Numbered by the term's place in the whole list, not in the run: with firstParam 5, a run
  // starting at term 2 begins at ?7.
  if (r.end - r.begin == 1) return Param(parts[r.begin], firstParam + static_cast<int>(r.begin));
  std::string s = "(";
  for (std::size_t i = r.begin; i < r.end; ++i) {
    s += (i > r.begin ? ", " : "") + Param(parts[i], firstParam + static_cast<int>(i));
  }
  return s + ")";
}

}  // namespace

std::string OrderBy(const std::vector<OrderPart>& parts, bool forward) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) s += ", ";
    s += parts[i].expr;
    if (parts[i].noCase) s += " COLLATE PLRNOCASE";
    // Reading backward flips each term: a descending one gives DESC forward and ASC backward.
    s += (parts[i].descending == forward) ? " DESC" : " ASC";
  }
  return s;
}

std::string After(const std::vector<OrderPart>& parts, bool forward, bool inclusive, int firstParam) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool ascending = parts[i].descending != forward;
    // A row value compares all its terms with one operator, so a change of direction must start a
    // new run.
    if (runs.empty() || runs.back().ascending != ascending) {
      runs.push_back({i, i + 1, ascending});
    } else {
      runs.back().end = i + 1;
    }
  }
  // Built from the last run outwards: c(j) = run_j > v_j OR (run_j = v_j AND c(j+1)).
  std::string cond;
  for (std::size_t j = runs.size(); j-- > 0;) {
    const Run& r = runs[j];
    const std::string lhs = Lhs(parts, r);
    const std::string rhs = Rhs(parts, r, firstParam);
    const std::string strict = r.ascending ? " > " : " < ";
    const std::string orEqual = r.ascending ? " >= " : " <= ";
    if (j + 1 == runs.size()) {
      // Only the last run may admit equality; an earlier tie is settled by the runs after it.
      cond = lhs + (inclusive ? orEqual : strict) + rhs;
    } else {
      cond = "(" + lhs + strict + rhs + " OR (" + lhs + " = " + rhs + " AND " + cond + "))";
    }
  }
  if (runs.size() > 1) {
    // A plain range on the first run lets the index seek before the rest is checked.
    const Run& r = runs[0];
    // Implied by the condition it precedes, so no row is lost. For a ascending, b descending, read
    // forward from ?1: a >= ?1 AND (a > ?1 OR (a = ?1 AND b < ?2)).
    cond = Lhs(parts, r) + (r.ascending ? " >= " : " <= ") + Rhs(parts, r, firstParam) + " AND " + cond;
  }
  return cond;
}

std::vector<std::string> AfterParts(const std::vector<OrderPart>& parts, bool forward, bool inclusive,
                                    int firstParam) {
  std::vector<std::string> out;
  for (std::size_t j = parts.size(); j-- > 0;) {
    std::string cond;
    for (std::size_t e = 0; e < j; ++e) cond += Equal(parts[e], firstParam + static_cast<int>(e)) + " AND ";
    const bool ascending = parts[j].descending != forward;
    // Equality belongs to the deepest part alone; elsewhere it would return rows that a deeper
    // part covers.
    const bool orEqual = inclusive && j + 1 == parts.size();
    cond += Operand(parts[j]) + (ascending ? (orEqual ? " >= " : " > ") : (orEqual ? " <= " : " < ")) +
            Param(parts[j], firstParam + static_cast<int>(j));
    out.push_back(std::move(cond));
  }
  return out;
}

std::string Equal(const OrderPart& part, int param) {
  return Operand(part) + " = " + Param(part, param);
}

}  // namespace plr::data::sqlite
