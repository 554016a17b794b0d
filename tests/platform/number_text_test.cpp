/*
 * Checks that Shortest gives text which Parse turns back into the same float or double, and that
 * Parse takes only a complete decimal number and otherwise leaves its output alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/number_text.h"

TEST(NumberText, ShortestTextReadsBackAsTheSameValue) {
  EXPECT_EQ(NumberText::Shortest(0.1f), "0.1");
  EXPECT_EQ(NumberText::Shortest(70.0f), "70");
  EXPECT_EQ(NumberText::Shortest(-2.5f), "-2.5");
  for (float v : {0.1f, 1.0f / 3, -29.98f, 1e-7f, 3.4e38f, 123456.79f}) {
    double back = 0;
    ASSERT_TRUE(NumberText::Parse(NumberText::Shortest(v), back)) << v;
    // Compared as float, since the text is read as a double: the double 0.1 is not equal to 0.1f.
    EXPECT_EQ(static_cast<float>(back), v);
  }
  for (double v : {0.1, 1.0 / 3, 1e300, -4.9e-324}) {
    double back = 0;
    ASSERT_TRUE(NumberText::Parse(NumberText::Shortest(v), back)) << v;
    EXPECT_EQ(back, v);
  }
}

TEST(NumberText, ParseTakesOnlyAWholePlainNumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // strtod would accept a leading space, a plus sign, hex, inf and nan; here they are refused, as
  // is 1e400, which is too large for a double.
  const Case cases[] = {
      {"1", true, 1},     {"0.25", true, 0.25}, {"-3", true, -3},      {".5", true, 0.5},  {"5.", true, 5},
      {"1e3", true, 1000}, {"2E-2", true, 0.02}, {"", false, 0},       {" 1", false, 0},   {"1 ", false, 0},
      {"+1", false, 0},   {"0x10", false, 0},   {"10x", false, 0},     {"inf", false, 0},  {"nan", false, 0},
      {"1e", false, 0},   {"-", false, 0},      {".", false, 0},       {"1e400", false, 0}, {"1..2", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(NumberText::Parse(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, -99) << "a refused text leaves the value alone: " << c.text;
  }
}
