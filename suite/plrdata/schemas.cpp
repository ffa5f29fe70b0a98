/*
 * Keeps one list of file definitions that both the lookup by name and the registration with the
 * storage walk. A file added to the list is found and registered with no other change here, and
 * one left out of it is neither. The list is built on the first call and not changed afterwards.
 */
#include "suite/plrdata/schemas.h"

#include "platform/core/text.h"
#include "platform/data/company.h"

namespace plr::plrdata {

// The entries are addresses, so each Schema function must return a reference to an object that
// lives as long as the program. An alias needs its own entry beside its file.
const std::vector<const data::FileSchema*>& AllSchemas() {
  static const std::vector<const data::FileSchema*> all = {
      // item master
      &INMASTERSchema(),
      &INMASTERALIASSchema(),
      &INPRICESchema(),
      &INPRICEALIASSchema(),
      &INVENDORSchema(),
      &INCNVRTSchema(),
      &INASMBLYSchema(),
      &INLOCSchema(),
      &INBINSchema(),
      // inventory transactions, stock and cost layers
      &INBATCHSchema(),
      &INTICKETSchema(),
      &INTICKBSchema(),
      &INTKDETSchema(),
      &INTKDETBSchema(),
      &INASHDSchema(),
      &INASHDBSchema(),
      &INITEMSchema(),
      &INSERIALSchema(),
      &INPURCHSchema(),
      // limits
      &POLIMITSSchema(),
      &LIMLISTSchema(),
      &MEMLIMITSchema(),
      &JCLIMITSSchema(),
      // suite files
      &NOTESSchema(),
      &IMAGESSchema(),
      &DROPLISTSchema(),
      &USERFILESchema(),
      &USERLOGSchema(),
      &LBFMTSchema(),
      &USERDEFSchema(),
      &NETUSERSchema(),
      &SYSTEMSSchema(),
      // other modules
      &POMASTERSchema(),
      &PODETAILSchema(),
      &APVENDORSchema(),
      &APINVSchema(),
      &GLMASTERSchema(),
      &GLFISCALSchema(),
      &GLTRANSSchema(),
      &JCCODESchema(),
      &JCHEADERSchema(),
      &JCCOSTSchema(),
      &JCCOHSchema(),
      &JCCODSchema(),
      &EQHEADERSchema(),
      &EQCOSTSchema(),
      &EQCODESchema(),
      &ARCUSTSchema(),
      &ARINVSchema(),
      &ARINVBSchema(),
      &ARDETAILSchema(),
      &ARDETBSchema(),
      &CSHEADERSchema(),
      &CSDETAILSchema(),
      &CSHEADBSchema(),
      &CSDETBSchema(),
      &ORHEADERSchema(),
      &ORDETAILSchema(),
  };
  return all;
}

const data::FileSchema* FindSchema(std::string_view name) {
  // Only the wanted name is folded, so a schema's own name must be upper case to be found:
  // "inTicket" is compared as "INTICKET".
  const std::string wanted = core::Upper(name);
  for (const data::FileSchema* schema : AllSchemas()) {
    if (schema->name == wanted) return schema;
  }
  return nullptr;
}

void RegisterAllFiles() {
  for (const data::FileSchema* schema : AllSchemas()) data::RegisterFile(*schema);
}

}  // namespace plr::plrdata
