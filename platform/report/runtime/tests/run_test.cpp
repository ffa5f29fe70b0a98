#include <gtest/gtest.h>

#include <fstream>

#include "platform/report/runtime/design_file.h"
#include "platform/report/runtime/tests/fixture.h"
#include "platform/report/tests/test_util.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "testing/golden.h"

namespace plr::report::runtime {
namespace {

using testing::FillSmall;
using testing::GroupedDesign;
using testing::RecordingOutput;
using testing::TableReport;

void CheckGolden(const std::string& name, const std::string& got) {
  EXPECT_TRUE(testlib::MatchesGolden(got, std::string(PLR_RUNTIME_TEST_DIR) + "/golden/" + name));
}

TEST(RuntimeRun, GroupTotalsFilterAndOrderGiveTheExpectedPages) {
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  RecordingOutput output;
  report::ScopedReportOutput useOutput(output);
  output.choice.print = true;
  TableReport r;
  FillSmall(r);
  r.design = GroupedDesign();
  r.design.copies = 2;
  r.REPORTNAME = r.design.name;
  r.FILTER = r.design.filter;
  r.ORDER = r.design.order;
  r.COPIES = 2;
  r.MAXPROCESSEDRECORDS = 6;
  EXPECT_EQ(r.ProcessData(), 1);
  EXPECT_EQ(r.RECORDCOUNTER, 5);  // the inactive washer is left out
  ASSERT_EQ(output.previews.size(), 1u);
  ASSERT_EQ(output.prints.size(), 1u);
  EXPECT_EQ(output.prints[0].copies, 2);
  CheckGolden("grouped_items.txt", report::DumpPages(r.PRINTPREVIEWQUEUE));
  EXPECT_TRUE(driver.messages().empty());
}

TEST(RuntimeRun, GroupFooterShowsTheLastRowOfItsGroupAcrossPages) {
  TableReport r;
  for (int i = 0; i < 120; ++i) {
    r.AddItem("I" + std::to_string(1000 + i), i < 70 ? "A" : "B", "1", "2.00");
  }
  r.design = GroupedDesign();
  r.design.filter.clear();
  r.design.order = "+IT:Category,+IT:Item";
  const auto pages = r.MakePages();
  ASSERT_GE(pages.size(), 3u);
  const std::string dump = report::DumpPages(pages);
  EXPECT_NE(dump.find("\"Total A\""), std::string::npos);
  EXPECT_NE(dump.find("\"Total B\""), std::string::npos);
  EXPECT_NE(dump.find("\"140.00\""), std::string::npos);  // 70 x 2.00
  EXPECT_NE(dump.find("\"100.00\""), std::string::npos);  // 50 x 2.00
  EXPECT_NE(dump.find("\"120\""), std::string::npos);     // the count in the summary
}

// Sorting held rows: texts in the padded order (trailing spaces ignored, a shorter text as if
// padded with spaces) also where they differ only after their first eight bytes, UPPER terms
// without regard to case, numbers before texts, descending terms, and rows equal in every term
// kept in the order they were added.
TEST(RuntimeRun, HeldRowsSortInTheOrderOfTheirTerms) {
  struct Case {
    const char* order;
    std::vector<std::pair<core::Value, core::Value>> rows;  // (K, N): N names the row
    std::vector<std::string> expected;                      // N in sorted order
  };
  using core::Decimal;
  using core::Value;
  const std::vector<Case> cases = {
      {"+K", {{Value("ITEM-000000002"), Value("a")}, {Value("ITEM-000000001"), Value("b")}}, {"b", "a"}},
      {"+K",
       {{Value("AB "), Value("a")},
        {Value("AB!"), Value("b")},
        {Value("AB"), Value("c")},
        {Value("AB\x10"), Value("d")}},
       {"d", "a", "c", "b"}},
      {"+K",
       {{Value("LONGER-TEXT-2 "), Value("a")},
        {Value("LONGER-TEXT-1"), Value("b")},
        {Value("LONGER-TEXT-2"), Value("c")}},
       {"b", "a", "c"}},
      {"-K", {{Value("X"), Value("a")}, {Value("Y"), Value("b")}, {Value("X"), Value("c")}}, {"b", "a", "c"}},
      {"-K",
       {{Value("AB "), Value("a")},
        {Value("AB!"), Value("b")},
        {Value("AB"), Value("c")},
        {Value("AB\x10"), Value("d")}},
       {"b", "a", "c", "d"}},
      // Keys differing only after their first sixteen bytes, and longer than the sort record holds.
      {"+K,-N",
       {{Value("ABCDEFGHIJKLMNOP-2"), Value("a")},
        {Value("ABCDEFGHIJKLMNOP-1"), Value("b")},
        {Value("ABCDEFGHIJKLMNOP"), Value("c")},
        {Value("ABCDEFGHIJKLMNOP-1"), Value("d")}},
       {"c", "d", "b", "a"}},
      {"+K",
       {{Value(std::string(70, 'Q') + "2"), Value("a")},
        {Value(std::string(70, 'Q') + "1"), Value("b")},
        {Value(std::string(70, 'Q')), Value("c")}},
       {"c", "b", "a"}},
      {"+UPPER(K),-N",
       {{Value("same-prefix-1"), Value("a")},
        {Value("SAME-PREFIX-1"), Value("b")},
        {Value("same-prefix-0"), Value("c")}},
       {"c", "b", "a"}},
      {"+UPPER(K)",
       {{Value("b"), Value("a")}, {Value("B"), Value("b")}, {Value("a"), Value("c")}},
       {"c", "a", "b"}},
      {"+K", {{Value("b"), Value("a")}, {Value("B"), Value("b")}, {Value("a"), Value("c")}}, {"b", "c", "a"}},
      {"+K",
       {{Value(Decimal(10)), Value("a")},
        {Value("1"), Value("b")},
        {Value(std::int64_t{2}), Value("c")},
        {Value(), Value("d")}},
       {"d", "c", "a", "b"}},
      {"+K,-N",
       {{Value("SAME-PREFIX-1"), Value("a")},
        {Value("SAME-PREFIX-1"), Value("b")},
        {Value("SAME-PREFIX-0"), Value("c")}},
       {"c", "b", "a"}},
      {"-UPPER(K),+N",
       {{Value(std::int64_t{5}), Value("b")}, {Value(std::int64_t{40}), Value("a")}},
       {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    MemoryTable table({"K", "N"});
    for (const auto& [k, n] : c.rows) table.Add({k, n});
    Bindings b;
    table.Bind(b);
    table.Sort(c.order);
    table.Rewind();
    std::vector<std::string> got;
    while (table.Next()) got.push_back(core::ValueToString(b.Get(b.Find("N"))));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(b.Get(b.Find("K")), Value()) << "no row is current after the last";
  }
  // Rows across several blocks, in an order of many cycles: each row keeps its own values.
  MemoryTable many({"K", "N"});
  const std::int64_t n = 700;
  for (std::int64_t i = 0; i < n; ++i)
    many.Add({Value(std::int64_t{i * 389 % n}), Value(std::to_string(i * 389 % n))});
  Bindings b;
  many.Bind(b);
  many.Sort("-K");
  many.Rewind();
  for (std::int64_t want = n - 1; want >= 0; --want) {
    ASSERT_TRUE(many.Next());
    ASSERT_EQ(b.Get(b.Find("K")), Value(want));
    ASSERT_EQ(b.Get(b.Find("N")), Value(std::to_string(want)));
  }
  EXPECT_FALSE(many.Next());
  // Sorting again orders the rows as they stand: rows equal in the new terms keep the last order,
  // and rows added after a sort come after those sorted.
  many.Add({Value(std::int64_t{n}), Value("0")});
  many.Sort("+UPPER(N)");
  many.Rewind();
  ASSERT_TRUE(many.Next());
  EXPECT_EQ(b.Get(b.Find("K")), Value(std::int64_t{0}));
  ASSERT_TRUE(many.Next());
  EXPECT_EQ(b.Get(b.Find("K")), Value(std::int64_t{n}));
  MemoryTable table({"K"});
  EXPECT_THROW(table.Sort("+Other"), std::invalid_argument);
}

// Rows take one value per column however they are added: missing values are empty, values beyond
// the columns are not kept, and no row reads another's values.
TEST(RuntimeRun, HeldRowsTakeOneValuePerColumn) {
  using core::Value;
  MemoryTable table({"A", "B", "C"});
  table.AddRow(std::string("x"), core::Decimal(2));
  table.AddRow(std::string("y"), std::int64_t{3}, std::string("z"), std::string("beyond"));
  table.Add({Value("w")});
  table.Add(std::vector<Value>{Value("v"), Value(), Value("u"), Value("beyond")});
  Bindings b;
  table.Bind(b);
  const std::vector<std::vector<Value>> expected = {{Value("x"), Value(core::Decimal(2)), Value()},
                                                    {Value("y"), Value(std::int64_t{3}), Value("z")},
                                                    {Value("w"), Value(), Value()},
                                                    {Value("v"), Value(), Value("u")}};
  table.Rewind();
  for (const std::vector<Value>& row : expected) {
    ASSERT_TRUE(table.Next());
    EXPECT_EQ((std::vector<Value>{b.Get(0), b.Get(1), b.Get(2)}), row);
  }
  EXPECT_FALSE(table.Next());
  EXPECT_EQ(table.size(), 4u);
}

TEST(RuntimeRun, NothingSelectedAndBadFiltersMakeNoPages) {
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  RecordingOutput output;
  report::ScopedReportOutput useOutput(output);
  TableReport r;
  FillSmall(r);
  r.design = GroupedDesign();
  r.FILTER = "IT:Qty > 1000";
  r.ORDER = r.design.order;
  driver.Answer(1);
  EXPECT_EQ(r.ProcessData(), 2);
  EXPECT_TRUE(output.previews.empty());
  ASSERT_EQ(driver.messages().size(), 1u);
  EXPECT_EQ(driver.messages()[0].request.text, "Nothing to Preview.");

  // A filter that fails on a row stops the run with a message, never prints the unfiltered file.
  r.FILTER = "IT:Category > 3";
  driver.Answer(1);
  EXPECT_EQ(r.ProcessData(), 2);
  EXPECT_TRUE(output.previews.empty());
  ASSERT_EQ(driver.messages().size(), 2u);
  EXPECT_EQ(driver.messages()[1].request.text,
            "The report could not be made.|a text is compared with a number");
}

}  // namespace
}  // namespace plr::report::runtime
