#pragma once
#include <functional>
#include <string>

#include "app/cli.h"

struct RunFigures {
  long long frames = 0;  // drawn frames (headless: frames of --frame-dt); the ticks are the engine's
  double wallSeconds = 0;
  bool windowed = false;         // headless runs draw nothing
  double drawCallsPerFrame = 0;  // windowed: GL draws per rendered frame, on average
  std::string frameBudget;       // windowed: the mean frame's parts as JSON (FrameBudget::Json)
  int interruptedBy = 0;         // the signal that ended the run early, or 0
};

// Samples fighters after each physics step, for the report's fighters list.
void ReportBeginRun();
void ReportSampleStep();
// Samples the view after each tick, for the report's camera figures.
void ReportSampleTick();
std::string BuildReport(const AppOptions& options, const RunFigures& figures);
// Writes to a file or stdout ("-"); false with a log line when the file can't be written
// (a full disk or a closed stdout included). A file is written whole or not at all (temporary,
// flush, rename): on a failure or a kill the earlier report stays as it was.
bool WriteReport(const std::string& target, const std::string& json);
