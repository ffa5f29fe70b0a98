#include "plrin/frame/globals.h"

namespace plr::in {

// The values themselves are defined in library.cpp, before the library object whose load uses them.

std::array<core::Colour*, 20> DisplayQRow::Colours() {
  std::array<core::Colour*, 20> out{};
  FieldColours* fields[] = {&DQDescriptionColours, &DQQuantityColours, &DQUnitNameColours,
                            &DQUnitPriceColours, &DQExtendedPriceColours};
  std::size_t i = 0;
  for (FieldColours* f : fields) {
    out[i++] = &f->NormalFG;
    out[i++] = &f->NormalBG;
    out[i++] = &f->SelectedFG;
    out[i++] = &f->SelectedBG;
  }
  return out;
}

void ClearGlobalQueues() {
  AssemblyQ = {};
  SourceQ = {};
  DisplayQ = {};
  for (core::Colour* c : DisplayQ.Buffer.Colours()) *c = core::kNoColour;
  TagPtrQueue.Free();
}

void FreeGlobalQueues() {
  AssemblyQ.Free();
  SourceQ.Free();
  DisplayQ.Free();
  TagPtrQueue.Free();
}

}  // namespace plr::in
