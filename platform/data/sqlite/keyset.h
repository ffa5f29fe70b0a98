// SQL of keyset reads: the ORDER BY of a key or order, and the condition "after this position".
#pragma once

#include <string>
#include <vector>

namespace plr::data::sqlite {

struct OrderPart {
  std::string expr;         // SQL expression of the term ("\"ItemID\"", "t0.\"ItemID\"", "t0.rowid")
  bool noCase = false;      // compared with PLRNOCASE
  bool descending = false;  // the term orders downwards
};

// "expr [COLLATE PLRNOCASE] ASC|DESC, ..." for reading forward (the parts' own order) or backward.
std::string OrderBy(const std::vector<OrderPart>& parts, bool forward);
// Rows strictly after (or at or after, when inclusive) the position whose values are bound to the
// parameters ?first .. ?first+n-1, in the direction of reading. Written with row values so that the
// index of the order is used to seek.
std::string After(const std::vector<OrderPart>& parts, bool forward, bool inclusive, int firstParam);
// The same condition split into disjoint parts whose rows follow each other in the direction of
// reading: "equal in the first j terms, strictly after in term j", the deepest (closest to the
// position) first. Each part is plain equalities plus one range, so an index seeks straight to its
// first row however many rows share the leading values (a row-value comparison or an OR would scan
// them); reading the parts in turn gives the rows in order.
std::vector<std::string> AfterParts(const std::vector<OrderPart>& parts, bool forward, bool inclusive,
                                    int firstParam);
// expr = ?param with the part's collation.
std::string Equal(const OrderPart& part, int param);

}  // namespace plr::data::sqlite
