/*
 * Tests number printing and parsing against each other. A JSON table gives the exact text for each
 * value, and parsing that text must return the same value. A second, hand-written list probes the
 * edges of what the parser accepts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/number_text.h"

namespace {
// The table the browser test reads too: both targets must print these numbers alike.
nlohmann::json SharedCases() {
  // Looked up beside this source file, so the source tree must be present at run time; without the
  // file, parse throws.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "number_text_cases.json");
  return nlohmann::json::parse(in);
}
}  // namespace

TEST(NumberText, PrintsTheSharedTableAndReadsItBack) {
  const nlohmann::json cases = SharedCases();
  // With an empty or cut-down table the loop would pass while checking little.
  ASSERT_GT(cases.size(), 100u);
  for (const auto& c : cases) {
    const double value = c["value"].get<double>();
    const std::string want = c["text"].get<std::string>();
    double back = 0;
    if (c["float"].get<bool>()) {
      const float f = static_cast<float>(value);
      EXPECT_EQ(NumberText::Shortest(f), want) << "float " << value;
      ASSERT_TRUE(NumberText::Parse(want, back)) << want;
      // A float's text need not parse to the same double: "0.1" gives the double 0.1, which equals
      // 0.1f only once narrowed.
      EXPECT_EQ(static_cast<float>(back), f) << want;
    } else {
      EXPECT_EQ(NumberText::Shortest(value), want) << "double " << value;
      ASSERT_TRUE(NumberText::Parse(want, back)) << want;
      EXPECT_EQ(back, value) << want;
    }
  }
}

TEST(NumberText, ParseTakesOnlyAWholePlainNumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1},     {"0.25", true, 0.25}, {"-3", true, -3},      {".5", true, 0.5},  {"5.", true, 5},
      {"1e3", true, 1000}, {"2E-2", true, 0.02}, {"", false, 0},       {" 1", false, 0},   {"1 ", false, 0},
      {"+1", false, 0},   {"0x10", false, 0},   {"10x", false, 0},     {"inf", false, 0},  {"nan", false, 0},
      {"1e", false, 0},   {"-", false, 0},      {".", false, 0},       {"1e400", false, 0}, {"1..2", false, 0},
  };
  for (const Case& c : cases) {
    // No case holds -99, so an untouched value can't be mistaken for a parsed one.
    double v = -99;
    EXPECT_EQ(NumberText::Parse(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, -99) << "a refused text leaves the value alone: " << c.text;
  }
}
