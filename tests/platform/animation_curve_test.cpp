/*
 * Checks curve values against a table of curves and times, then checks how keys are ordered.
 * Between two keys the curve is a cubic shaped by their tangents; outside the keys it holds the
 * nearest end value, and with no keys it reads 0. Each key is written as time, value, in-tangent,
 * out-tangent.
 */
#include "platform/anim/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct CurveCase {
  std::string name;
  AnimationCurve curve;
  float t;
  float expected;
};

TEST(AnimationCurve, EvaluatesTheTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const AnimationCurve threeKeys({{0, 0, 0, 0}, {1, 1, 0, 0}, {3, -1, 0, 0}});
  // With flat ends the cubic is 3u² - 2u³: at u = 0.25 that is 0.1875 - 0.03125 = 0.15625, and
  // scaled from 2 to 6 it gives 2 + 4 * 0.15625 = 2.625. An infinite tangent turns the segment
  // into a step.
  const CurveCase cases[] = {
      {"empty", AnimationCurve{}, 0.5f, 0.0f},
      {"oneKeyBefore", AnimationCurve({{2, 7, 1, 1}}), -5.0f, 7.0f},
      {"oneKeyAfter", AnimationCurve({{2, 7, 1, 1}}), 9.0f, 7.0f},
      {"linearMiddle", AnimationCurve::Linear(0, 0, 2, 4), 0.5f, 1.0f},
      {"linearBeforeClamps", AnimationCurve::Linear(1, 3, 2, 5), 0.0f, 3.0f},
      {"linearAfterClamps", AnimationCurve::Linear(1, 3, 2, 5), 10.0f, 5.0f},
      {"linearAtLastKey", AnimationCurve::Linear(1, 3, 2, 5), 2.0f, 5.0f},
      {"easeMiddle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
      {"easeQuarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
      {"easeQuarterScaled", AnimationCurve::EaseInOut(10, 2, 14, 6), 11.0f, 2.625f},
      {"constant", AnimationCurve::Constant(0, 5, 1.5f), 2.2f, 1.5f},
      // The tangent is a slope: over an interval of 2 it contributes h10(0.5) * 2 * 1 = 0.25.
      {"tangentScaledByInterval", AnimationCurve({{0, 0, 0, 1}, {2, 0, 0, 0}}), 1.0f, 0.25f},
      {"inTangentScaledByInterval", AnimationCurve({{0, 0, 0, 0}, {4, 0, 1, 0}}), 2.0f, -0.5f},
      {"secondSegment", threeKeys, 2.0f, 0.0f},
      {"onInnerKey", threeKeys, 1.0f, 1.0f},
      {"stepHoldsLeftValue", AnimationCurve({{0, 1, 0, inf}, {1, 2, 0, 0}}), 0.9f, 1.0f},
      {"nanTimeReadsFirst", AnimationCurve::Linear(0, 3, 1, 5), std::nanf(""), 3.0f},
  };
  for (const CurveCase& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.name;
}

TEST(AnimationCurve, AddKeyKeepsTimeOrderAndReplacesSameTime) {
  AnimationCurve curve;
  EXPECT_EQ(curve.AddKey(2, 20), 0);
  // AddKey returns the index where the key lands: time 0 goes in front of time 2, and time 1 then
  // goes between them.
  EXPECT_EQ(curve.AddKey(0, 0), 0);
  EXPECT_EQ(curve.AddKey(1, 10), 1);
  EXPECT_EQ(curve.AddKey(1, 12), 1);
  ASSERT_EQ(curve.keys.size(), 3u);
  EXPECT_FLOAT_EQ(curve.keys[0].time, 0);
  EXPECT_FLOAT_EQ(curve.keys[1].value, 12);
  EXPECT_FLOAT_EQ(curve.keys[2].time, 2);
  EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 16);  // flat tangents: the midpoint of 12 and 20

  // Keys given out of order are sorted.
  const AnimationCurve unsorted({{1, 1, 0, 0}, {0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(unsorted.Evaluate(0.5f), 0.5f);
}

}  // namespace
