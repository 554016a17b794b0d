#!/usr/bin/env python3
"""Damages one stored file in many ways and runs the game on each one.

  tools/damage/stored_damage.py build/release/ragbrawl [--file settings|role|audio] [--runs 1000]
                                [--seed 1] [--seconds 3]

The damages: bytes cut, flipped, overwritten or moved; and in about one run in five something
other than a regular file in the file's place: a link to another program's file, a link to
nothing, a link to a folder, a FIFO, a folder. Every run must exit 0 and leave nothing written
through a link (the other program's file unchanged). The settings file must afterwards be valid
JSON in the store's form ({"key": {"int"|"float"|"string": v}}) or absent; a run that changes no
setting (a sandbox) leaves it as the store found it, so a damage the store wrongly accepts shows
there. The role and audio files, when the run wrote them, must be regular files of valid JSON.
Prints a summary and the failing cases.
"""
import argparse
import json
import os
import random
import shutil
import stat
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


PLACES = {"settings": "settings.json", "role": os.path.join("Data", "Role.json"), "audio": "Audio.json"}
GOOD = {"role": {"roleType": 2}, "audio": {"volume": 0.5}}
ODD = ["link to a file", "dangling link", "link to a folder", "FIFO", "folder"]


def well_formed_settings(data):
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


def well_formed_json(data):
    try:
        root = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return False, "not JSON"
    return (True, "") if isinstance(root, dict) else (False, "not an object")


def make_odd(kind, path, victim, folder):
    if kind == "link to a file":
        os.symlink(victim, path)
    elif kind == "dangling link":
        os.symlink(os.path.join(folder, "nowhere"), path)
    elif kind == "link to a folder":
        os.symlink(folder, path)
    elif kind == "FIFO":
        os.mkfifo(path)
    else:
        os.makedirs(os.path.join(path, "inside"))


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
    ap.add_argument("--file", choices=sorted(PLACES), default="settings")
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seconds", type=float, default=3)
    ap.add_argument("--scenes", default="autopilot,SandboxEmpty,ChallengeSingle1",
                    help="start scenes taken in turn; autopilot plays from the lobby")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    content = BASE if a.file == "settings" else GOOD[a.file]
    good = (json.dumps(content, indent=2) + "\n").encode()
    counts, failures, through, written = {}, [], 0, 0
    work = tempfile.mkdtemp(prefix="ragbrawl-damage-")
    try:
        for run in range(a.runs):
            folder = os.path.join(work, "d")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(os.path.join(folder, "Data"))
            # Another program's file, outside the data folder: a link may point at it.
            victim = os.path.join(work, "theirs.json")
            with open(victim, "wb") as f:
                f.write(good)
            path = os.path.join(folder, PLACES[a.file])
            if rng.random() < 0.2:
                kind, data = rng.choice(ODD), None
                make_odd(kind, path, victim, folder)
            else:
                kind, data = damage(rng, good)
                with open(path, "wb") as f:
                    f.write(data)
            before = os.lstat(path)
            counts[kind] = counts.get(kind, 0) + 1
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
            with open(victim, "rb") as f:
                if f.read() != good:
                    problem = "written through a link"
                    through += 1
            if rc != 0:
                problem = "exit %s" % rc
            elif problem is None and os.path.lexists(path):
                now = os.lstat(path)
                changed = (now.st_ino, now.st_mtime_ns, now.st_mode) != \
                          (before.st_ino, before.st_mtime_ns, before.st_mode)
                if a.file == "settings" or changed:
                    written += a.file != "settings"
                    if not stat.S_ISREG(now.st_mode):
                        problem = "left a link or odd entry"
                    else:
                        with open(path, "rb") as f:
                            ok, why = (well_formed_settings if a.file == "settings" else well_formed_json)(f.read())
                        if not ok:
                            problem = "left invalid (%s)" % why
            if problem:
                failures.append((run, kind + " in " + scene, problem, data, err.strip().splitlines()[-3:]))
        print("%s, runs %d (%s): %d failed, %d written through a link%s" % (
            PLACES[a.file], a.runs, ", ".join("%s %d" % kv for kv in sorted(counts.items())), len(failures),
            through, "" if a.file == "settings" else ", %d rewritten by the game" % written))
        for run, kind, problem, data, tail in failures:
            print("run %d, %s: %s\n  file: %r\n  log: %s" % (run, kind, problem, data, tail))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
