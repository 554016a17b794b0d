#!/usr/bin/env python3
"""Damages the settings file in many ways and runs the game on each one.

After every run the file must be valid JSON in the store's form ({"key": {"int"|"float"|"string": v}})
or absent, and the run must exit 0. Prints a summary and the failing cases.

  tools/damage/settings_damage.py build/release/ragbrawl [--runs 1000] [--seed 1] [--seconds 3]

A run that changes no setting (a sandbox) leaves the file as the store found it, so a damage the
store wrongly accepts shows there.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

BASE = {
    "IfReturnLobby": {"float": 0.0},
    "IfServer": {"float": 0.0},
    "LevelInt": {"int": 2},
    "NetworkAddress": {"string": ""},
    "RoleType": {"int": 3},
    "Volume": {"float": 0.1},
    "levelString": {"string": "ChallengeSingle1"},
}


def well_formed(data):
    try:
        root = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return False, "not JSON"
    if not isinstance(root, dict):
        return False, "not an object"
    for key, entry in root.items():
        if not isinstance(entry, dict) or len(entry) != 1:
            return False, "entry %r" % key
        (kind, value), = entry.items()
        ok = (kind == "int" and isinstance(value, int) and not isinstance(value, bool)) or \
             (kind == "float" and isinstance(value, (int, float)) and not isinstance(value, bool)
              and value == value and abs(value) != float("inf")) or \
             (kind == "string" and isinstance(value, str))
        if not ok:
            return False, "entry %r" % key
    return True, ""


def damage(rng, good):
    kind = rng.choice(["truncate", "flip", "random", "splice"])
    data = bytearray(good)
    if kind == "truncate":
        data = data[:rng.randrange(len(data))]
    elif kind == "flip":
        for _ in range(rng.choice([1, 1, 1, 2, 3, 8])):
            bit = rng.randrange(len(data) * 8)
            data[bit // 8] ^= 1 << (bit % 8)
    elif kind == "random":
        at = rng.randrange(len(data))
        n = rng.randrange(1, 16)
        data[at:at + n] = bytes(rng.randrange(256) for _ in range(n))
    else:  # a piece of the file moved elsewhere, as a torn write might leave it
        a, b = sorted(rng.sample(range(len(data) + 1), 2))
        piece = data[a:b]
        del data[a:b]
        at = rng.randrange(len(data) + 1)
        data[at:at] = piece
    return kind, bytes(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seconds", type=float, default=3)
    ap.add_argument("--scenes", default="autopilot,SandboxEmpty,ChallengeSingle1",
                    help="start scenes taken in turn; autopilot plays from the lobby")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    good = (json.dumps(BASE, indent=2) + "\n").encode()
    counts, failures = {}, []
    work = tempfile.mkdtemp(prefix="ragbrawl-damage-")
    try:
        for run in range(a.runs):
            folder = os.path.join(work, "d")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            kind, data = damage(rng, good)
            counts[kind] = counts.get(kind, 0) + 1
            path = os.path.join(folder, "settings.json")
            with open(path, "wb") as f:
                f.write(data)
            cmd = [a.binary, "--headless", "--seconds", str(a.seconds), "--seed", str(run + 1),
                   "--data-dir", folder]
            scenes = a.scenes.split(",")
            scene = scenes[run % len(scenes)]
            cmd += ["--autopilot"] if scene == "autopilot" else ["--scene", scene]
            try:
                p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
                rc, err = p.returncode, p.stderr.decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                rc, err = "timeout", ""
            problem = None
            if rc != 0:
                problem = "exit %s" % rc
            elif os.path.lexists(path):
                with open(path, "rb") as f:
                    ok, why = well_formed(f.read())
                if not ok:
                    problem = "left invalid (%s)" % why
            if problem:
                failures.append((run, kind + " in " + scene, problem, data, err.strip().splitlines()[-3:]))
        print("runs %d (%s): %d failed" % (a.runs, ", ".join("%s %d" % kv for kv in sorted(counts.items())),
                                          len(failures)))
        for run, kind, problem, data, tail in failures:
            print("run %d, %s: %s\n  file: %r\n  log: %s" % (run, kind, problem, data, tail))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
