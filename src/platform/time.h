#pragma once
// Game time. Inside fixed callbacks deltaTime is the fixed step and time the fixed time.
struct Time {
  static float deltaTime;
  static float fixedDeltaTime;  // 0.02 s
  static float unscaledDeltaTime;
  static float time;             // seconds since the game started (float view)
  static double timeAsDouble;
  static float timeSinceLevelLoad;
  static long long frameCount;
  static double realtimeSinceStartup();
  static float maximumDeltaTime;  // windowed frames are capped at this
};

// The one game-wide generator, seeded by --seed.
struct Random {
  static void InitState(unsigned long long seed);
  static int Range(int minInclusive, int maxExclusive);  // max <= min gives min
  static float Range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]
  static unsigned long long seed();
};
