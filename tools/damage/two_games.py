#!/usr/bin/env python3
"""Two games at once on one data folder, each starting run after run (every start cleans up
temporaries) and saving as it plays, for a while of wall-clock time.

  tools/damage/two_games.py build/release/ragbrawl [--wall 200] [--seconds 8]

A save is lost when a game logs that its settings or a data file could not be written, or when
the settings file is not valid afterwards. Prints the runs, the saves seen and the losses; exit 1
on any loss.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

LOST = ("not saved", "not written", "cannot replace")


def games(binary, folder, work, name, seconds, until, out):
    run = 0
    while time.monotonic() < until:
        run += 1
        report = os.path.join(work, "%s.json" % name)
        p = subprocess.run([binary, "--headless", "--autopilot", "--seconds", str(seconds), "--seed",
                            str(run), "--data-dir", folder, "--report", report],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        with open(report) as f:
            j = json.load(f)
        out["runs"] += 1
        out["exits"][p.returncode] = out["exits"].get(p.returncode, 0) + 1
        out["lost"] += [l for l in j["log"] if any(w in l for w in LOST)]
        out["removed"] += [l for l in j["log"] if "temporary file" in l]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--wall", type=float, default=200)
    ap.add_argument("--seconds", type=float, default=8)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="ragbrawl-two-")
    folder = os.path.join(work, "shared")
    os.makedirs(folder)
    until = time.monotonic() + a.wall
    results = {n: {"runs": 0, "exits": {}, "lost": [], "removed": []} for n in ("a", "b")}
    threads = [threading.Thread(target=games, args=(a.binary, folder, work, n, a.seconds, until, results[n]))
               for n in results]
    # The writes, seen from outside: every rename of settings.json is a new inode.
    inodes, invalid = set(), 0
    try:
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            path = os.path.join(folder, "settings.json")
            try:
                inodes.add(os.stat(path).st_ino)
                with open(path, "rb") as f:
                    json.loads(f.read().decode("utf-8"))
            except FileNotFoundError:
                pass
            except ValueError:
                invalid += 1
            time.sleep(0.001)
        for t in threads:
            t.join()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    lost = sum(len(r["lost"]) for r in results.values())
    print("two games on one folder for %g s: runs %s, settings file replaced at least %d times, "
          "%d reads of it invalid, %d saves lost %s, clean-ups that removed something %d" % (
              a.wall, {n: (r["runs"], r["exits"]) for n, r in results.items()}, len(inodes), invalid, lost,
              [l for r in results.values() for l in r["lost"]][:5], sum(len(r["removed"]) for r in results.values())))
    return 1 if lost or invalid else 0


if __name__ == "__main__":
    sys.exit(main())
