# Item master: bundle explosion and the bundle tree, the component form, the items of a
# vendor, the vendor price and purchase unit forms, item duplication, grid editing, the queue
# cell-editing window, and the item form's commands and entry wizard.
set(PLRIN_BUNDLES_VENDORS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Window definitions of these modules, one resource file each, compiled into the library.
foreach(module component_form vendor_items vendor_price_form purchase_unit_form duplicate_item grid_edit
               queue_cell_edit)
  string(MAKE_C_IDENTIFIER "k_${module}_windows" symbol)
  plr_embed_text(PLRIN_SOURCES INPUT ${PLRIN_BUNDLES_VENDORS_DIR}/../resources/${module}.win NAMESPACE plr::in
    CONSTANT ${symbol})
endforeach()

list(APPEND PLRIN_SOURCES
  ${PLRIN_BUNDLES_VENDORS_DIR}/update_item.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/bundle_tree.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/item_row_form.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/component_form.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/vendor_items.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/vendor_price_form.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/purchase_unit_form.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/duplicate_item.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/grid_edit.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/queue_cell_edit.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/item_form_commands.cpp
  ${PLRIN_BUNDLES_VENDORS_DIR}/item_wizard.cpp)
list(APPEND PLRIN_DEPS plr_ui plr_plrdata)
