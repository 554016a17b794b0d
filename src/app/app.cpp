// The command line and the headless report.
