// A statement on the server: its parameters, its runs and the rows it answers.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

// The pointer in unique is kept, not the list, so the list must outlive its use here. For a row
// read every unique column has to be among the columns read: with columns a, b, c and unique c, a,
// readColumns_ becomes 3, 1, while one missing name empties it and clears unique_. For a row write
// a missing name is passed over, and each one found pairs its place in the list with its
// parameter, so params must run parallel to columns.
void Cursor::SetShape(const Shape& shape, const std::vector<std::string>* unique) {
  kind_ = shape.kind;
  table_ = shape.table;
  if (kind_ == Shape::kInsert) insertColumns_ = shape.columns, insertParams_ = shape.params;
  rowParam_ = shape.rowParam;
  deletes_ = shape.deletes;
  unique_ = unique;
  if (unique == nullptr) return;
  for (std::size_t u = 0; u < unique->size(); ++u) {
    const auto at = std::find(shape.columns.begin(), shape.columns.end(), (*unique)[u]);
    if (kind_ == Shape::kRowRead) {
      if (at == shape.columns.end()) {
        readColumns_.clear();
        unique_ = nullptr;
        return;
      }
      readColumns_.push_back(static_cast<int>(at - shape.columns.begin()) + 1);
    } else if (kind_ == Shape::kRowWrite && at != shape.columns.end()) {
      setUnique_.emplace_back(u, shape.params[static_cast<std::size_t>(at - shape.columns.begin())]);
    }
  }
}

// NaN and the infinities go as the words PostgreSQL reads for them, before the digits are
// formatted.
void Cursor::BindDouble(int index, double v) {
  if (std::isnan(v)) return Set(index, "NaN");
  if (std::isinf(v)) return Set(index, v > 0 ? "Infinity" : "-Infinity");
  char b[40];
  const auto end = std::to_chars(b, b + sizeof b, v).ptr;  // the shortest text that reads back as v
  Set(index, std::string_view(b, static_cast<std::size_t>(end - b)));
}

// Picks the form the next run sends. The limit is the last parameter: a limit of 50 gets a form of
// its own, named like the main one with _50 added and with 50 written into its SQL. A null or
// negative limit, one of more than six digits, or a new one once kMaxLimits forms exist stays with
// the main form, which takes it as a parameter.
void Cursor::Choose() {
  form_ = &main_;
  if (limitPrefix_.empty()) return;
  const Param& limit = params_.back();
  // Digits only, because the text goes unescaped into both the SQL and the statement's name.
  if (limit.null || limit.text.empty() || limit.text.size() > 6 ||
      limit.text.find_first_not_of("0123456789") != std::string::npos)
    return;
  for (auto& [rows, form] : limited_) {
    if (rows == limit.text) {
      form_ = &form;
      return;
    }
  }
  if (limited_.size() >= kMaxLimits) return;
  // The limit is no parameter of this form, so its type is left out and Values sends one value
  // fewer.
  std::vector<Oid> types(main_.types.begin(), main_.types.end() - 1);
  limited_.emplace_back(limit.text,
                        Form{main_.name + "_" + limit.text, limitPrefix_ + limit.text, std::move(types)});
  form_ = &limited_.back().second;
}

// A null pointer is how libpq takes an SQL NULL. The others point into params_, so they hold only
// until a parameter is set again.
const std::vector<const char*>& Cursor::Values() {
  values_.resize(form_->types.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    values_[i] = params_[i].null ? nullptr : params_[i].text.c_str();
  return values_;
}

void Cursor::Set(int index, std::string_view v) {
  if (Param* p = At(index)) {
    p->text.assign(v);
    p->null = false;
  }
}

// Compares sessions instead of keeping a flag, so a change of session makes this false without
// touching any form.
bool Cursor::prepared() const {
  return form_->preparedOn == c_.session();
}

void Cursor::SetPrepared() {
  form_->preparedOn = c_.session();
}

Cursor::~Cursor() {
  Reset();
  // Prepared statements end with their session, so only names prepared on the present one are
  // given to Forget.
  if (main_.preparedOn == c_.session()) c_.Forget(main_.name);
  if (HasRowForm() && rowForm_.preparedOn == c_.session()) c_.Forget(rowForm_.name);
  for (const auto& [rows, form] : limited_) {
    if (form.preparedOn == c_.session()) c_.Forget(form.name);
  }
}

int Cursor::Step() {
  // The first call runs the statement and holds the whole result; later calls only move row_.
  // started_ is set before the run, so after a failure the next call finds no result and answers
  // kDone instead of running again.
  if (!started_) {
    started_ = true;
    row_ = -1;
    Choose();
    const int rc = c_.Run(*this, write_, &result_);
    if (rc != db::kOk) {
      result_ = nullptr;
      return rc;
    }
    // The new row id goes to the connection, and the caller gets kDone as for a statement without
    // rows.
    if (returnsRowId_) {
      if (PQntuples(result_) > 0) c_.NoteInsert(std::strtoll(PQgetvalue(result_, 0, 0), nullptr, 10));
      return db::kDone;
    }
  }
  if (result_ == nullptr) return db::kDone;
  if (row_ + 1 < PQntuples(result_)) {
    ++row_;
    return db::kRow;
  }
  // Past the last row, where ColumnType answers null and ReadCells leaves its cells at their
  // defaults.
  row_ = PQntuples(result_);
  return db::kDone;
}

const std::vector<int>& Cursor::Kinds() const {
  // Column types hold for the whole result, so they are worked out once and not again for each
  // row.
  if (kindsOf_ == result_) return kinds_;
  kindsOf_ = result_;
  kinds_.assign(static_cast<std::size_t>(PQnfields(result_)), db::kTypeText);
  for (std::size_t col = 0; col < kinds_.size(); ++col) {
    switch (PQftype(result_, static_cast<int>(col))) {
      case kBoolOid:
      case kInt8Oid:
      case kInt2Oid:
      case kInt4Oid:
      case kOidOid:
        kinds_[col] = db::kTypeInteger;
        break;
      case kFloat4Oid:
      case kFloat8Oid:
        kinds_[col] = db::kTypeFloat;
        break;
      case kNumericOid:
        // Numeric stays open here, since each value decides between integer and float.
        kinds_[col] = kNumeric;
        break;
      default:
        break;
    }
  }
  return kinds_;
}

namespace {

// "12" counts as an integer and "12.50" as a float; the N catches NaN.
int NumericType(std::string_view v) {
  return v.find_first_of(".eEN") == std::string_view::npos ? db::kTypeInteger : db::kTypeFloat;
}

// A server's integer (or boolean) as text.
std::int64_t IntOf(std::string_view v) {
  if (v.empty()) return 0;
  if (v == "t") return 1;
  if (v == "f") return 0;
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole text must be used up: "12.7" stops at the point and goes on to strtod, which gives
  // 12 after truncation.
  if (ec == std::errc() && end == v.data() + v.size()) return out;
  if (v.find_first_of(".eE") != std::string_view::npos)
    return static_cast<std::int64_t>(std::strtod(v.data(), nullptr));
  return std::strtoll(v.data(), nullptr, 10);
}

}  // namespace

int Cursor::ColumnType(int col) const {
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, col))
    return db::kTypeNull;
  const int kind = Kinds()[static_cast<std::size_t>(col)];
  return kind == kNumeric ? NumericType(ColumnText(col)) : kind;
}

void Cursor::ReadCells(int first, int count, db::Cell* out, db::CellText& text) const {
  // Cells are cleared first, so a null column or a cursor without a current row leaves no value of
  // an earlier row behind.
  for (int i = 0; i < count; ++i) out[i] = db::Cell();
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_)) return;
  const std::vector<int>& kinds = Kinds();
  for (int col = first; col < first + count; ++col) {
    db::Cell& cell = out[col - first];
    if (PQgetisnull(result_, row_, col)) continue;
    // The server's texts end with a NUL (libpq's values), so they are read in place.
    const std::string_view v(PQgetvalue(result_, row_, col),
                             static_cast<std::size_t>(PQgetlength(result_, row_, col)));
    int kind = kinds[static_cast<std::size_t>(col)];
    if (kind == kNumeric) kind = NumericType(v);
    cell.type = kind;
    switch (kind) {
      case db::kTypeInteger:
        cell.SetInt(IntOf(v));
        break;
      case db::kTypeFloat:
        cell.SetReal(v.empty() ? 0.0 : std::strtod(v.data(), nullptr));
        break;
      default:
        cell.SetText(v, text);
        break;
    }
  }
}

// The server's texts end with a NUL (libpq's values), so they are read in place.
std::int64_t Cursor::ColumnInt64(int col) const {
  return IntOf(ColumnText(col));
}

double Cursor::ColumnDouble(int col) const {
  const std::string_view v = ColumnText(col);
  return v.empty() ? 0.0 : std::strtod(v.data(), nullptr);
}

}  // namespace plr::data::postgres
