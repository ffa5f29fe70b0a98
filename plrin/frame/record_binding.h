// Binding a record's fields to the controls of a form: what every record form of the library (items,
// pick tickets, adjustments, imports) does when it opens.
#pragma once

#include <string_view>

#include "platform/data/schema.h"
#include "platform/ui/window.h"

namespace plr::in {

// Binds every control whose use name is "<prefix>:<field>" of the schema to that field of `record`.
void BindRecordFields(ui::Window& window, const data::FileSchema& schema, void* record);
ui::BindingPtr Bind(const data::FileSchema& schema, std::string_view field, void* record);

}  // namespace plr::in
