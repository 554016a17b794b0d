#pragma once
#include <functional>
#include <string>

#include "app/cli.h"

struct RunFigures {
  long long frames = 0;
  double wallSeconds = 0;
  bool windowed = false;         // headless runs draw nothing
  double drawCallsPerFrame = 0;  // windowed: GL draws per rendered frame, on average
};

// Samples fighters after each physics step, for the report's fighters list.
void ReportBeginRun();
void ReportSampleStep();
std::string BuildReport(const AppOptions& options, const RunFigures& figures);
// Writes to a file or stdout ("-"); false with a log line when the file can't be written.
bool WriteReport(const std::string& target, const std::string& json);
