#!/usr/bin/env python3
"""Hostile settings: each key with each wrong type and out-of-range value, beside good entries.

  tools/damage/hostile_settings.py build/release/ragbrawl [--scene GameLobbySingle] [--seconds 1]

For every case the settings file holds the good entries plus the one hostile entry; the game runs
in the lobby (which reads the mute, the volumes, the tap-to-strike toggle and the fighter kind), or
in the scene that reads the key.
Prints one row per case: how many good entries survived, whether the hostile one is still stored,
and the log lines naming its key. Exit 1 when a good entry is lost or a case prints no line.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

GOOD = {
    "Muted": '{"int": 0}',
    "VolumeSFX": '{"float": -10}',
    "VolumeBGM": '{"float": -20}',
    "TapToStrike": '{"int": 1}',
    "RoleType": '{"int": 3}',
    "LevelInt": '{"int": 1}',
    "levelString": '{"string": "ChallengeSingle1"}',
    "IfReturnLobby": '{"float": 0}',
    "Volume": '{"float": 0.1}',
}

HUGE = "1" + "0" * 400
CASES = [
    ("Muted", "2"), ("Muted", "-1"), ("Muted", "2147483647"), ("Muted", '{"float": 1}'),
    ("Muted", '{"string": "1"}'), ("Muted", '{"int": %s}' % HUGE), ("Muted", '{"int": NaN}'),
    ("VolumeSFX", '{"int": -20}'), ("VolumeSFX", '{"float": -500}'), ("VolumeSFX", '{"float": 50}'),
    ("VolumeSFX", '{"float": NaN}'), ("VolumeSFX", '{"float": -Infinity}'), ("VolumeSFX", '{"float": 1e400}'),
    ("VolumeBGM", '{"string": "loud"}'), ("VolumeBGM", '{"float": 21}'),
    ("TapToStrike", "2"), ("TapToStrike", "-1"), ("TapToStrike", '{"float": 1}'),
    ("RoleType", "6"), ("RoleType", "-1"), ("RoleType", '{"float": 3}'), ("RoleType", '{"string": "3"}'),
    ("RoleType", '{"int": 99999999999}'),
    ("LevelInt", '{"float": 1.5}', "ChallengeSingle1"), ("levelString", '{"int": 1}', "ToLoad1"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--scene", default="GameLobbySingle")
    ap.add_argument("--seconds", type=float, default=1)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="ragbrawl-hostile-")
    bad = 0
    try:
        print("| key | stored | good entries kept | hostile entry kept | line |")
        print("|---|---|---|---|---|")
        for key, value, *where in CASES:
            scene = where[0] if where else a.scene
            folder = os.path.join(work, "d")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            entries = dict(GOOD)
            entries[key] = '{"int": %s}' % value if value.lstrip("-").isdigit() else value
            text = "{\n" + ",\n".join('  "%s": %s' % kv for kv in entries.items()) + "\n}\n"
            with open(os.path.join(folder, "settings.json"), "w") as f:
                f.write(text)
            report = os.path.join(work, "r.json")
            p = subprocess.run([a.binary, "--headless", "--scene", scene, "--seconds", str(a.seconds),
                                "--data-dir", folder, "--report", report],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            with open(report) as f:
                j = json.load(f)
            stored = j["settings"]
            kept = sum(1 for k in GOOD if k != key and k in stored)
            lines = [l for l in j["log"] if '"%s"' % key in l]
            bad += kept != len(GOOD) - 1 or not lines or p.returncode != 0
            print("| %s | `%s` | %d/%d | %s | %s |" % (key, entries[key], kept, len(GOOD) - 1,
                                                      "yes" if key in stored else "no",
                                                      "<br>".join(lines) or "(none)"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
