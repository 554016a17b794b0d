#!/usr/bin/env python3
"""Signals at the edges of a run: early ones during start-up, and two close together at the end.

  tools/damage/signals.py build/release/ragbrawl [--runs 100] [--early 1,3,6,10,25] [--early-runs 10]

Double signals: a headless run with an earlier report in place gets SIGTERM twice, 0-5 ms apart,
at a random moment; the report must then be valid JSON (the old one or the whole new one), never
empty or cut. Early signals: SIGTERM N ms after the start; every run must leave a report marked
"interrupted" and exit 143. Prints the figures; exit 1 on any failure.
"""
import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def read_report(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None, "no report"
    if not data:
        return None, "empty"
    try:
        return json.loads(data.decode("utf-8")), ""
    except (UnicodeDecodeError, ValueError):
        return None, "not JSON (%d bytes)" % len(data)


def catches(pid, sig):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (sig - 1)) & 1
    except OSError:
        pass
    return False


def start(binary, folder, report, seconds):
    return subprocess.Popen([binary, "--headless", "--autopilot", "--seconds", str(seconds), "--data-dir",
                             os.path.join(folder, "data"), "--report", report],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runs", type=int, default=100)
    ap.add_argument("--early", default="1,3,6,10,25")
    ap.add_argument("--early-runs", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="ragbrawl-signals-")
    failures = 0
    try:
        old, new, bad, codes = 0, 0, [], {}
        for run in range(a.runs):
            report = os.path.join(work, "r.json")
            with open(report, "w") as f:
                f.write('{"old": true}\n')
            p = start(a.binary, work, report, 3600)
            time.sleep(rng.uniform(0.05, 0.5))
            p.send_signal(signal.SIGTERM)
            time.sleep(rng.uniform(0, 0.005))
            p.send_signal(signal.SIGTERM)
            rc = p.wait(timeout=60)
            codes[rc] = codes.get(rc, 0) + 1
            j, why = read_report(report)
            if j is None:
                bad.append((run, why))
            elif j.get("old"):
                old += 1
            else:
                new += 1
        print("double SIGTERM 0-5 ms apart, %d runs: %d whole new reports, %d old ones, %d bad %s; exit codes %s"
              % (a.runs, new, old, len(bad), bad[:5], codes))
        failures += len(bad)

        # How soon a run catches SIGTERM at all: before that the process is still being loaded and
        # the system's default action applies.
        waits = []
        for run in range(a.early_runs):
            report = os.path.join(work, "c.json")
            p = start(a.binary, work, report, 3600)
            t0 = time.monotonic()
            while not catches(p.pid, signal.SIGTERM) and time.monotonic() - t0 < 30:
                pass
            waits.append((time.monotonic() - t0) * 1000)
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=60)
        waits.sort()
        print("SIGTERM caught %.1f ms after the start (median of %d; %.1f to %.1f)"
              % (waits[len(waits) // 2], len(waits), waits[0], waits[-1]))

        for ms in [float(x) for x in a.early.split(",")]:
            ok, missing, rcs = 0, [], {}
            for run in range(a.early_runs):
                report = os.path.join(work, "e.json")
                if os.path.exists(report):
                    os.remove(report)
                shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)
                p = start(a.binary, work, report, 3600)
                time.sleep(ms / 1000.0)
                p.send_signal(signal.SIGTERM)
                rc = p.wait(timeout=60)
                rcs[rc] = rcs.get(rc, 0) + 1
                j, why = read_report(report)
                if j is not None and j.get("interrupted") and rc == 143:
                    ok += 1
                else:
                    missing.append(why or "exit %s" % rc)
            print("SIGTERM %g ms after the start, %d runs: %d reports marked interrupted with exit 143; exit codes %s %s"
                  % (ms, a.early_runs, ok, rcs, missing[:3]))
            failures += len(missing)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
