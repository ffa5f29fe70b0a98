/*
 * Connects a window's controls to a record by matching their use names with the schema's field
 * names.
 */
#include "plrin/frame/record_binding.h"

#include <string>

#include "platform/core/text.h"
#include "platform/ui/binding.h"

namespace plr::in {

void BindRecordFields(ui::Window& window, const data::FileSchema& schema, void* record) {
  const std::string prefix = schema.prefix + ":";
  for (const auto& c : window.controls()) {
    // A use name no longer than the prefix holds no field name. With prefix "INB:", "inb:Total"
    // passes and yields "Total", which is bound only if the schema has that field.
    if (c.use.size() <= prefix.size()) continue;
    if (core::CompareTextNoCase(c.use.substr(0, prefix.size()), prefix) != 0) continue;
    const std::string field = c.use.substr(prefix.size());
    if (schema.FieldIndex(field) < 0) continue;
    window.Bind(c.use, ui::BindField(schema, field, record));
  }
}

ui::BindingPtr Bind(const data::FileSchema& schema, std::string_view field, void* record) {
  return ui::BindField(schema, field, record);
}

}  // namespace plr::in
