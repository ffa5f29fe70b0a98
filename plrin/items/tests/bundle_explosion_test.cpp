// Bundle explosion: levels, quantities, prices, the roll-up of zero-priced sub-bundles, the fifth-level
// stop, circles of stored rows, and the rows the tree shows expanded and collapsed.
#include <gtest/gtest.h>

#include "plrin/frame/bundle_explosion.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

// One row of the tree as text. Comparing strings also checks the number of decimals: two for
// quantity and extended price, four for unit price.
struct Node {
  std::string description;  // DQDescription
  std::string quantity;     // SQQuantity
  std::string unitPrice;    // SQUnitPrice
  std::string extended;     // SQExtendedPrice
  friend bool operator==(const Node&, const Node&) = default;
};

// Lets a failed comparison print the rows readably; it stands in Node's namespace so that the test
// library finds it.
std::ostream& operator<<(std::ostream& out, const Node& n) {
  return out << "{\"" << n.description << "\", " << n.quantity << ", " << n.unitPrice << ", " << n.extended
             << "}";
}

// Runs the explosion on items stored by the base fixture and turns the global queues into values
// that can be compared. SourceQ holds the exploded rows, DisplayQ those now visible, each pointing
// to its source row by record id.
class BundleExplosion : public BundlesVendorsTest {
 protected:
  // Explodes an item as the item form does (every row collapsed) or expanded.
  void Explode(const std::string& id, bool expanded) {
    // The build takes its item from the INM buffer, so that is cleared and filled first. An id
    // that is not stored counts as type N, which is no bundle. GLOBALREPORTLIMIT 1 starts with
    // every bundle open, 0 with every bundle closed.
    plrdata::INM = {};
    plrdata::INM.ItemID = id;
    plrdata::INM.AssemblyType = Item(id) ? Item(id)->AssemblyType : core::Text<1>("N");
    plrdata::GLOBALREPORTLIMIT = expanded ? 1 : 0;
    BuildSourceQ();
  }
  // The shown rows with the values of their SourceQ rows.
  static std::vector<Node> Shown() {
    std::vector<Node> out;
    for (const DisplayQRow& d : DisplayQ.Rows) {
      // A display row without a source row fails the test but is skipped, so the null pointer is
      // not followed. ASSERT cannot be used here because the function returns a value.
      const SourceQRow* s = FindSourceRow(d.DQSQRecordID);
      EXPECT_NE(s, nullptr);
      if (!s) continue;
      out.push_back({d.DQDescription.str(), s->SQQuantity.ToString(), s->SQUnitPrice.ToString(),
                     s->SQExtendedPrice.ToString()});
    }
    return out;
  }
  // Only the texts, with the indentation and the + or - mark that show level and state.
  static std::vector<std::string> Descriptions() {
    std::vector<std::string> out;
    for (const DisplayQRow& d : DisplayQ.Rows) out.push_back(d.DQDescription.str());
    return out;
  }
};

TEST_F(BundleExplosion, PlainComponentsArePricedByPreferredVendorOrDefaultPrice) {
  AddVendor(3, "Anixter");
  AddItem("KIT", "Service Kit", "B");
  AddItem("WIRE", "Copper Wire", "N", "FT", "0.75");
  AddItem("BOX", "Junction Box", "N", "EA", "4.10");
  AddItem("TAPE", "Friction Tape", "N", "RL", "2.00");
  // WIRE has two vendors, and priority 1 wins over priority 3 although it is added later: 25 x
  // 0.8125 = 20.3125, shown as 20.31. TAPE has no vendor price and falls back to its default of
  // 2.00.
  AddVendorPrice("WIRE", 3, "0.9", 3);
  AddVendorPrice("WIRE", 7, "0.8125", 1, "FT", 1, "W-12");
  AddVendorPrice("BOX", 7, "3.50", 2);
  AddVendorPrice("BOX", 3, "3.75", 2);  // same priority, read later: does not replace the first
  AddComponent("KIT", "WIRE", 25, "FT");
  AddComponent("KIT", "BOX", 2);
  AddComponent("KIT", "TAPE", 1, "RL");
  Explode("KIT", false);

  EXPECT_EQ(Shown(), (std::vector<Node>{
                         {"    (BOX) Junction Box", "2.00", "3.5000", "7.00"},
                         {"    (TAPE) Friction Tape", "1.00", "2.0000", "2.00"},
                         {"    (WIRE) Copper Wire", "25.00", "0.8125", "20.31"},
                     }));
  // Rows follow the item id, not the order of entry: BOX, TAPE, WIRE. The fixed indexes here rely
  // on that.
  const SourceQRow& wire = SourceQ.Rows[2];
  EXPECT_EQ(wire.SQVendorID, 7u);
  EXPECT_EQ(wire.SQVendorName.str(), "Graybar Supply");
  EXPECT_EQ(wire.SQVendorCatalog.str(), "W-12");
  EXPECT_EQ(wire.SQLevel1Item.str(), "WIRE");
  EXPECT_TRUE(wire.SQLevel2Item.IsBlank());
  // Vendor 0 with a blank name marks a price that came from the item itself.
  const SourceQRow& tape = SourceQ.Rows[1];
  EXPECT_EQ(tape.SQVendorID, 0u);
  EXPECT_TRUE(tape.SQVendorName.IsBlank());
  // The sum of the rounded rows: 7.00 + 2.00 + 20.31.
  EXPECT_EQ(BundleTotal.ToString(), "29.31");
  EXPECT_EQ(AssemblyQ.Rows.size(), 3u);
  // Alternating rows: the band colour behind the first and third row only.
  ASSERT_EQ(DisplayQ.Rows.size(), 3u);
  EXPECT_EQ(DisplayQ.Rows[0].DQQuantityColours.NormalBG, plrdata::GLO.LISTBOXGREENBAR);
  EXPECT_EQ(DisplayQ.Rows[1].DQQuantityColours.NormalBG, core::kNoColour);
  EXPECT_EQ(DisplayQ.Rows[2].DQExtendedPriceColours.NormalBG, plrdata::GLO.LISTBOXGREENBAR);
  EXPECT_EQ(DisplayQ.Rows[0].DQQuantityColours.NormalFG, core::kNoColour);
}

TEST_F(BundleExplosion, ZeroPricedSubBundlesRollUpTheirComponentsDeepestFirst) {
  AddItem("TOP", "Panel Package", "B");
  AddItem("SUB", "Breaker Set", "B");                // no price of its own: rolls up
  AddItem("PRICED", "Priced Set", "B", "EA", "40");  // keeps its own price
  AddItem("INNER", "Inner Set", "B");                // zero-priced, inside SUB
  AddItem("A", "Breaker 20A", "N", "EA", "10");
  AddItem("B", "Breaker 30A", "N", "EA", "5.50");
  AddItem("C", "Cover", "N", "EA", "1.25");
  // Quantities multiply down the tree: 2 SUB x 1 INNER x 4 C = 8 covers. INNER must be priced
  // before SUB: 4 x 1.25 = 5.00, then 10 + 5.50 + 5.00 = 20.50 for one SUB. In the opposite order
  // SUB would miss the 5.00. PRICED stays at 40, though its parts come to 30.
  AddComponent("TOP", "SUB", 2);
  AddComponent("TOP", "PRICED", 1);
  AddComponent("SUB", "A", 1);
  AddComponent("SUB", "B", 1);
  AddComponent("SUB", "INNER", 1);
  AddComponent("INNER", "C", 4);
  AddComponent("PRICED", "A", 3);
  Explode("TOP", true);

  EXPECT_EQ(Shown(), (std::vector<Node>{
                         {"-   (PRICED) Priced Set", "1.00", "40.0000", "40.00"},
                         {"        (A) Breaker 20A", "3.00", "10.0000", "30.00"},
                         {"-   (SUB) Breaker Set", "2.00", "20.5000", "41.00"},
                         {"        (A) Breaker 20A", "2.00", "10.0000", "20.00"},
                         {"        (B) Breaker 30A", "2.00", "5.5000", "11.00"},
                         {"    -   (INNER) Inner Set", "2.00", "5.0000", "10.00"},
                         {"            (C) Cover", "8.00", "1.2500", "10.00"},
                     }));
  // Only top-level rows count, 40.00 + 41.00; adding the components as well would count them
  // twice.
  EXPECT_EQ(BundleTotal.ToString(), "81.00");
}

TEST_F(BundleExplosion, TheFifthLevelIsTheLastAndCollapsedBundlesHideTheirRows) {
  // B1 holds B2 ... B6 holds a plain part: the sixth level is not listed.
  AddItem("ROOT", "Root", "B");
  for (int n = 1; n <= 6; ++n) AddItem("B" + std::to_string(n), "Level bundle " + std::to_string(n), "B");
  AddItem("P", "Part", "N", "EA", "1");
  AddComponent("ROOT", "B1", 1);
  // Each bundle holds two of the next, so the quantity doubles per level: 1, 2, 4, 8 and 16 at B5.
  for (int n = 1; n < 6; ++n) AddComponent("B" + std::to_string(n), "B" + std::to_string(n + 1), 2);
  AddComponent("B6", "P", 1);
  AddItem("LOOSE", "Loose Part", "N", "EA", "3");
  AddComponent("ROOT", "LOOSE", 1);

  Explode("ROOT", false);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"+  (B1) Level bundle 1", "    (LOOSE) Loose Part"}));

  // The collapsed build already holds the deeper rows in SourceQ, so opening them needs no new
  // explosion. The calls that expand or collapse change only the state; BuildDisplayQ must follow
  // before DisplayQ shows it.
  ASSERT_TRUE(ExpandAllBundles());
  BuildDisplayQ();
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{
                                "-   (B1) Level bundle 1",
                                "    -   (B2) Level bundle 2",
                                "        -   (B3) Level bundle 3",
                                "            -   (B4) Level bundle 4",
                                "                -   (B5) Level bundle 5",
                                "    (LOOSE) Loose Part",
                            }));
  EXPECT_EQ(SourceQ.Rows[4].SQLevel, 5);
  EXPECT_EQ(SourceQ.Rows[4].SQQuantity.ToString(), "16.00");
  // Each row carries the whole path of item ids that leads to it, from level 1 down to its own.
  EXPECT_EQ(SourceQ.Rows[4].SQLevel5Item.str(), "B5");
  EXPECT_EQ(SourceQ.Rows[4].SQLevel1Item.str(), "B1");
  // A zero-priced bundle at level 5 stays at 0, and so do the ones above it.
  EXPECT_TRUE(SourceQ.Rows[0].SQExtendedPrice.IsZero());

  // Collapsing the second level hides what lies below it only.
  ASSERT_TRUE(SetBundleExpanded(SourceQ.Rows[1].SQRecordID, false));
  // The result tells whether anything changed: B2 is already collapsed, so the second call answers
  // false.
  EXPECT_FALSE(SetBundleExpanded(SourceQ.Rows[1].SQRecordID, false));
  EXPECT_FALSE(SetBundleExpanded(SourceQ.Rows[5].SQRecordID, true));  // not a bundle
  BuildDisplayQ();
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"-   (B1) Level bundle 1", "    +  (B2) Level bundle 2",
                                                      "    (LOOSE) Loose Part"}));
  ASSERT_TRUE(ContractAllBundles());
  BuildDisplayQ();
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"+  (B1) Level bundle 1", "    (LOOSE) Loose Part"}));
  // Everything is closed by now, so there is nothing left to change.
  EXPECT_FALSE(ContractAllBundles());
}

TEST_F(BundleExplosion, BundlesThatContainEachOtherEndWhereTheCircleCloses) {
  AddItem("A", "Bundle A", "B");
  AddItem("B", "Bundle B", "B");
  AddItem("C", "Bundle C", "B");
  AddItem("P", "Part", "N", "EA", "2");
  AddComponent("A", "B", 1);
  AddComponent("B", "C", 1);
  AddComponent("C", "A", 1);  // C holds A again
  AddComponent("C", "P", 3);
  // A bundle that is already on the path above, the exploded item included, is listed once more
  // but not opened. It adds 0, so C is worth 3 x 2 = 6 from P alone, and B takes 0 + 6 from its
  // inner B and C.
  AddComponent("B", "B", 1);  // B holds itself

  Explode("A", true);
  EXPECT_EQ(Shown(), (std::vector<Node>{
                         {"-   (B) Bundle B", "1.00", "6.0000", "6.00"},
                         {"    -   (B) Bundle B", "1.00", "0.0000", "0.00"},
                         {"    -   (C) Bundle C", "1.00", "6.0000", "6.00"},
                         {"        -   (A) Bundle A", "1.00", "0.0000", "0.00"},
                         {"            (P) Part", "3.00", "2.0000", "6.00"},
                     }));
  EXPECT_EQ(BundleTotal.ToString(), "6.00");
}

TEST_F(BundleExplosion, NodesAreToldApartByTheirComponentRowNotByAnIdPrefix) {
  // Two ids that agree in their first 15 characters, and one sub-bundle listed twice.
  const std::string longA = "BREAKER-PANEL-200A-MAIN";
  const std::string longB = "BREAKER-PANEL-200A-SUB";
  AddItem("TOP", "Top", "B");
  AddItem(longA, "Main panel", "B");
  AddItem(longB, "Sub panel", "N", "EA", "7");
  AddItem("X", "Part X", "N", "EA", "1");
  AddItem("Y", "Part Y", "N", "EA", "10");
  AddComponent("TOP", longA, 1);
  AddComponent("TOP", longB, 1);
  // A repeat beside the first copy is no circle, so both copies are opened. Each has its own
  // quantity: 1 x 11 and 2 x 11, which with the 7 of the other item gives 40.
  AddComponent("TOP", longA, 2);  // the same sub-bundle again
  AddComponent(longA, "X", 1);
  AddComponent(longA, "Y", 1);

  Explode("TOP", true);
  EXPECT_EQ(Shown(), (std::vector<Node>{
                         {"-   (BREAKER-PANEL-200A-MAIN) Main panel", "1.00", "11.0000", "11.00"},
                         {"        (X) Part X", "1.00", "1.0000", "1.00"},
                         {"        (Y) Part Y", "1.00", "10.0000", "10.00"},
                         {"-   (BREAKER-PANEL-200A-MAIN) Main panel", "2.00", "11.0000", "22.00"},
                         {"        (X) Part X", "2.00", "1.0000", "2.00"},
                         {"        (Y) Part Y", "2.00", "10.0000", "20.00"},
                         {"    (BREAKER-PANEL-200A-SUB) Sub panel", "1.00", "7.0000", "7.00"},
                     }));
  // The path keeps the full id, beyond the 15 characters that both ids share.
  EXPECT_EQ(SourceQ.Rows[6].SQLevel1Item.str(), longB);
  EXPECT_EQ(BundleTotal.ToString(), "40.00");

  // Collapsing the first copy hides its own components only.
  ASSERT_TRUE(SetBundleExpanded(SourceQ.Rows[0].SQRecordID, false));
  BuildDisplayQ();
  // Two of the seven rows are hidden, X and Y of the first copy.
  EXPECT_EQ(DisplayQ.Rows.size(), 5u);
  // The answer is the index in SourceQ of the level 1 row above: Y of the second copy leads to row
  // 3, and a row that is itself at level 1 leads to itself.
  EXPECT_EQ(TopLevelRowOf(SourceQ.Rows[5].SQRecordID), 3);
  EXPECT_EQ(TopLevelRowOf(SourceQ.Rows[6].SQRecordID), 6);
}

TEST_F(BundleExplosion, AnItemThatIsNoBundleLeavesTheTreeEmpty) {
  AddItem("KIT", "Kit", "B");
  AddItem("ASM", "Assembly", "A");
  AddItem("P", "Part", "N", "EA", "1");
  // Both items have a stored component, so the empty result for ASM comes from its type A and not
  // from a lack of rows. The row of KIT must not turn up either.
  AddComponent("KIT", "P", 1);
  AddComponent("ASM", "P", 1);
  Explode("ASM", false);
  EXPECT_TRUE(SourceQ.Rows.empty());
  EXPECT_TRUE(DisplayQ.Rows.empty());
  EXPECT_TRUE(BundleTotal.IsZero());
  EXPECT_TRUE(AssemblyQ.Rows.empty()) << "only a bundle's own rows are read";
  // The item buffer is the caller's: the build does not change it.
  EXPECT_EQ(plrdata::INM.ItemID.str(), "ASM");
}

}  // namespace
}  // namespace plr::in::testing
