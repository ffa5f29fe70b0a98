// The rows of the bundle queues and the other process-wide work lists of the item master.
//
// AssemblyQ, SourceQ and DisplayQ (declared with the library's other process-wide values in
// plrin/frame/globals.h) hold the last bundle explosion: every component row of the component file
// priced, the exploded tree of one bundle, and the rows of that tree the bundle tree shows. They are
// shared by every window of the process without locks: one open bundle tree at a time.
//
// Item ids are kept whole (25 characters). Tree nodes are told apart by the component row
// (INASMBLY) they stand for, never by a prefix of an item id: two components with the same item
// under one parent are two nodes, each with its own children.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/colour.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"

namespace plr::in {

// Deepest level of an exploded bundle.
inline constexpr int kBundleLevels = 5;

// AssemblyQ: the component rows of the bundle being exploded (its whole tree), with the component priced.
struct AssemblyQRow {
  core::Text<25> AQItemID;        // parent item
  core::Text<25> AQMemberItemID;  // component item
  double AQQuantity = 0;          // component quantity per parent unit
  core::Text<10> AQUnitName;
  core::Dec<15, 4> AQUnitPrice;
  std::uint8_t AQIsBundle = 0;
  std::uint32_t AQVendorID = 0;
  core::Text<50> AQVendorName;
  core::Text<20> AQVendorCatalog;
  std::uint32_t AQRecordID = 0;  // INA:RecordID of the component row
};

// SourceQ: one row per node of an exploded bundle, in tree order.
struct SourceQRow {
  std::uint32_t SQRecordID = 0;  // row number of this build, in order of creation
  core::Text<60> SQDesc;         // "(" item id ") " description
  std::uint8_t SQIsBundle = 0;
  std::uint8_t SQExpanded = 0;  // 1 expanded, anything else collapsed
  std::uint8_t SQLevel = 0;     // 1 .. 5
  core::Dec<15, 2> SQQuantity;  // per unit of the exploded item
  core::Text<8> SQUnitName;
  core::Dec<15, 4> SQUnitPrice;
  core::Dec<15, 2> SQExtendedPrice;
  // The path: the item id of the node's ancestor at each level, its own id at its level, blank below.
  core::Text<25> SQLevel1Item;
  core::Text<25> SQLevel2Item;
  core::Text<25> SQLevel3Item;
  core::Text<25> SQLevel4Item;
  core::Text<25> SQLevel5Item;
  std::uint32_t SQVendorID = 0;
  core::Text<50> SQVendorName;
  core::Text<20> SQVendorCatalog;
  // The component rows along the path (INA:RecordID at each level, the node's own at its level, 0
  // below): what tells nodes apart.
  std::array<std::uint32_t, kBundleLevels> SQLevelRow{};

  // The item id of level n (1 .. 5).
  core::Text<25>& LevelItem(int n);
  const core::Text<25>& LevelItem(int n) const;
  // The node's own component row.
  std::uint32_t ComponentRow() const {
    return SQLevel >= 1 && SQLevel <= kBundleLevels ? SQLevelRow[SQLevel - 1] : 0;
  }
  // Whether this node lies under `ancestor` (its path passes through the ancestor's node).
  bool IsInside(const SourceQRow& ancestor) const;
};

// The four colours of a shown list field: normal and selected foreground and background.
struct FieldColours {
  core::Colour NormalFG = core::kNoColour;
  core::Colour NormalBG = core::kNoColour;
  core::Colour SelectedFG = core::kNoColour;
  core::Colour SelectedBG = core::kNoColour;
};

// DisplayQ: the visible rows of SourceQ as the bundle tree shows them. Each of the five shown
// fields carries its four colours (none until a build sets the backgrounds).
struct DisplayQRow {
  core::Text<70> DQDescription;
  FieldColours DQDescriptionColours;
  core::Dec<15, 2> DQQuantity;
  FieldColours DQQuantityColours;
  core::Text<8> DQUnitName;
  FieldColours DQUnitNameColours;
  core::Dec<15, 4> DQUnitPrice;
  FieldColours DQUnitPriceColours;
  core::Dec<15, 2> DQExtendedPrice;
  FieldColours DQExtendedPriceColours;
  std::uint32_t DQSQRecordID = 0;

  // The 20 colour values in field order.
  std::array<core::Colour*, 20> Colours();
};

// BundleAncestorsQ: the item being edited and every bundle that contains it, directly or through
// other bundles (filled by the item form before the component form opens).
struct BundleAncestorRow {
  core::Text<25> RQITEMID;
};

// PartsQ: the parts of a bundle offered by GetPartsMessage.
struct PartsQRow {
  core::Text<25> CQMEMBERITEM;  // part item id
  core::Text<50> CQDESCRIPTION;
  double CQQUANTITY = 0;  // quantity of the part in the bundle, as stored
  core::Text<8> CQUNITNAME;
  FieldColours CQMEMBERITEMColours;
  FieldColours CQDESCRIPTIONColours;
  FieldColours CQQUANTITYColours;
  FieldColours CQUNITNAMEColours;
};

// The process-wide work lists of the item master (defined in bundle_explosion.cpp).
extern std::vector<BundleAncestorRow> BundleAncestorsQ;
extern std::vector<PartsQRow> PartsQ;
extern std::uint8_t PartsAccepted;
// The component rows (INA:RecordID) that the last "Add Parts" of UpdateINAsmbly wrote, so that the
// caller can track every one of them, not only the last left in the buffer.
extern std::vector<std::uint32_t> PartsWrittenQ;
// LOC:BundleTotal: the sum of the extended prices of the level-1 rows of the last build.
extern core::Dec<15, 2> BundleTotal;

}  // namespace plr::in
