#pragma once
// Paths from the command line, checked before a run starts so that a run that cannot keep its
// settings or write its report never starts (one line, exit 2) instead of failing at the end.
#include <string>

// The --data-dir folder: created if missing; it must be a folder we can create files in.
// Empty when fine, else the reason.
std::string CheckDataFolder(const std::string& dir);
// A file written at the end of the run (--report, --screenshot): its folder must exist and take
// new files, and an existing file must be a plain file that is not read-only. "-" (stdout) is
// always fine. Nothing is written to the file itself. Empty when fine, else the reason.
std::string CheckOutputFile(const std::string& file);
