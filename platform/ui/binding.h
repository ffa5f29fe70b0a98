// Bindings: how a control, a list column or a locator reads and writes the value it shows.
//
// A binding is a small getter/setter of core::Value. Record fields bind through the field's
// schema accessors on a record buffer; plain variables of the procedure bind through a pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/core/value.h"

namespace plr::data {
struct FieldDef;
class FileSchema;
}  // namespace plr::data

namespace plr::ui {

class Binding {
 public:
  virtual ~Binding() = default;
  virtual core::Value Get() const = 0;
  virtual void Set(const core::Value& value) = 0;
  // Sets `out` to the value, keeping the storage of a text `out` already holds (a list reads one
  // value per cell of every row it shows).
  virtual void Read(core::Value& out) const { out = Get(); }
};

using BindingPtr = std::shared_ptr<Binding>;

// Value conversions used throughout the window layer.
std::string ValueText(const core::Value& v);       // plain text, "" for no value
core::Decimal ValueDecimal(const core::Value& v);  // 0 for text that is not a number
std::int64_t ValueInt(const core::Value& v);       // whole part
double ValueDouble(const core::Value& v);
bool ValueIsBlank(const core::Value& v);  // no value, blank text or zero

// A value the binding owns (controls with no USE, computed list columns).
class ValueBinding : public Binding {
 public:
  ValueBinding() = default;
  explicit ValueBinding(core::Value v) : value_(std::move(v)) {}
  core::Value Get() const override { return value_; }
  void Set(const core::Value& value) override { value_ = value; }

 private:
  core::Value value_;
};

// A binding through two functions.
class FunctionBinding : public Binding {
 public:
  FunctionBinding(std::function<core::Value()> get, std::function<void(const core::Value&)> set)
      : get_(std::move(get)), set_(std::move(set)) {}
  core::Value Get() const override { return get_(); }
  void Set(const core::Value& value) override {
    if (set_) set_(value);
  }

 private:
  std::function<core::Value()> get_;
  std::function<void(const core::Value&)> set_;
};

// A record field on a record buffer: uses the field's schema accessors. The buffer must outlive
// the binding (record buffers live for the thread).
class FieldBinding : public Binding {
 public:
  FieldBinding(const data::FieldDef& field, void* record) : field_(&field), record_(record) {}
  core::Value Get() const override;
  void Set(const core::Value& value) override;
  void Read(core::Value& out) const override;
  const data::FieldDef& field() const { return *field_; }

 private:
  const data::FieldDef* field_;
  void* record_;
};

// Binds "PRE:Name" or "Name" of a schema on a record buffer; throws std::out_of_range when the
// schema has no such field.
BindingPtr BindField(const data::FileSchema& schema, std::string_view fieldName, void* record);

namespace detail {
template <class T>
struct IsText : std::false_type {};
template <std::size_t N>
struct IsText<core::Text<N>> : std::true_type {};
template <std::size_t N>
struct IsText<core::CText<N>> : std::true_type {};
template <class T>
struct IsDec : std::false_type {};
template <int D, int P>
struct IsDec<core::Dec<D, P>> : std::true_type {};
}  // namespace detail

// A plain variable of the procedure: std::string, core::Text<N>, core::CText<N>, integers,
// double, core::Decimal, core::Dec<D,P>, core::Date or core::Time.
template <class T>
class VarBinding : public Binding {
 public:
  explicit VarBinding(T* var) : var_(var) {}
  core::Value Get() const override {
    if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
      return static_cast<std::int64_t>(var_->value);
    } else if constexpr (std::is_same_v<T, bool>) {
      return static_cast<std::int64_t>(*var_ ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::int64_t>(*var_);
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<double>(*var_);
    } else if constexpr (std::is_same_v<T, core::Decimal>) {
      return *var_;
    } else if constexpr (detail::IsDec<T>::value) {
      return var_->value();
    } else if constexpr (detail::IsText<T>::value) {
      return var_->str();
    } else {
      return std::string(*var_);
    }
  }
  void Set(const core::Value& v) override {
    if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
      *var_ = T(static_cast<std::int32_t>(ValueInt(v)));
    } else if constexpr (std::is_same_v<T, bool>) {
      *var_ = ValueInt(v) != 0;
    } else if constexpr (std::is_integral_v<T>) {
      // A number that does not fit the variable is refused, never wrapped.
      const std::int64_t i = ValueInt(v);
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (i > 0 &&
           static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        throw std::out_of_range("value does not fit the variable");
      }
      *var_ = static_cast<T>(i);
    } else if constexpr (std::is_floating_point_v<T>) {
      *var_ = static_cast<T>(ValueDouble(v));
    } else if constexpr (std::is_same_v<T, core::Decimal> || detail::IsDec<T>::value) {
      *var_ = ValueDecimal(v);
    } else {
      *var_ = ValueText(v);
    }
  }

 private:
  T* var_;
};

template <class T>
BindingPtr BindVar(T& var) {
  return std::make_shared<VarBinding<T>>(&var);
}

}  // namespace plr::ui
