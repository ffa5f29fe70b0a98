/*
 * Turns a core::Value into text, a number or a blank test, and binds record fields. Each
 * conversion tries the types a value can hold in turn; the numeric ones leave text to
 * ValueDecimal, so text that is no number ends as 0 instead of an error. BindField looks a field
 * up once, and the binding then calls that field's accessors on the raw buffer at every read and
 * write.
 */
#include "platform/ui/binding.h"

#include <cmath>
#include <stdexcept>

#include "platform/data/schema.h"

namespace plr::ui {

std::string ValueText(const core::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return {};
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return core::ValueToString(v);
}

core::Decimal ValueDecimal(const core::Value& v) {
  if (const auto* d = std::get_if<core::Decimal>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return core::Decimal(static_cast<long long>(*i));
  if (const auto* r = std::get_if<double>(&v))
    return std::isfinite(*r) ? core::Decimal::FromDouble(*r) : core::Decimal();
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (auto d = core::Decimal::Parse(*s)) return *d;
  }
  return core::Decimal();
}

std::int64_t ValueInt(const core::Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* r = std::get_if<double>(&v)) {
    // The limit of a 64-bit integer is about 9.22e18 and casting a double beyond it is undefined,
    // so such values, infinities and NaN give 0.
    if (!std::isfinite(*r) || std::fabs(*r) > 9.2e18) return 0;
    return static_cast<std::int64_t>(*r);
  }
  if (std::holds_alternative<std::monostate>(v)) return 0;
  return ValueDecimal(v).ToInt64();
}

double ValueDouble(const core::Value& v) {
  if (const auto* r = std::get_if<double>(&v)) return *r;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return ValueDecimal(v).ToDouble();
}

bool ValueIsBlank(const core::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return true;
  // Text is blank only when nothing is left after clipping: the number 0 is blank, the text "0" is
  // not.
  if (const auto* s = std::get_if<std::string>(&v)) return core::ClipView(*s).empty();
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
  if (const auto* r = std::get_if<double>(&v)) return *r == 0.0;
  if (const auto* d = std::get_if<core::Decimal>(&v)) return d->IsZero();
  return false;
}

core::Value FieldBinding::Get() const {
  return field_->get(record_);
}
void FieldBinding::Read(core::Value& out) const {
  if (!field_->getText) {
    out = field_->get(record_);
    return;
  }
  core::AssignText(out, field_->getText(record_));
}
void FieldBinding::Set(const core::Value& value) {
  field_->set(record_, value);
}

BindingPtr BindField(const data::FileSchema& schema, std::string_view fieldName, void* record) {
  int index = schema.FieldIndex(fieldName);
  // An unknown name fails here, at binding time, so a FieldBinding never holds a missing field.
  if (index < 0) throw std::out_of_range(schema.name + " has no field " + std::string(fieldName));
  return std::make_shared<FieldBinding>(schema.fields[static_cast<std::size_t>(index)], record);
}

}  // namespace plr::ui
