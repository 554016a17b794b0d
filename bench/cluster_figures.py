#!/usr/bin/env python3
"""Figures of rooms across server processes, on this machine's loopback only.

Starts Debian's redis-server (a temporary folder, a free 127.0.0.1 port, nothing stored) and
three `ragbrawl --serve --registry` processes, then measures with `ragbrawl --join` clients:
  - 30 new rooms asked of one process: how they spread over the three;
  - the join time (first connect to the room's welcome) direct and through a redirect;
  - a process killed with SIGKILL: how long until its entry and rooms leave the registry;
  - Redis stopped, then frozen (SIGSTOP) in the middle of a match: the match, new rooms, health;
  - Redis back: how long until new rooms open again.
Every request loop is bounded; everything started is stopped at the end.

usage: bench/cluster_figures.py [path/to/ragbrawl]   (default build/release/ragbrawl)
"""
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/release/ragbrawl"
DIR = tempfile.mkdtemp(prefix="ragbrawl-figures-")
procs = []


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def redis_cli(port, *args):
    r = subprocess.run(["redis-cli", "-p", str(port), *args], capture_output=True, text=True, timeout=5)
    return r.stdout.strip()


def start_redis(port):
    p = subprocess.Popen(["redis-server", "--bind", "127.0.0.1", "--port", str(port), "--save", "",
                          "--appendonly", "no", "--dir", DIR, "--logfile", os.path.join(DIR, "redis.log")])
    procs.append(p)
    for _ in range(100):
        if redis_cli(port, "ping") == "PONG":
            return p
        time.sleep(0.05)
    raise SystemExit("redis-server did not start")


def start_server(i, redis_port, extra=()):
    log = open(os.path.join(DIR, f"server{i}.log"), "w")
    p = subprocess.Popen([BIN, "--serve", "--port", "0", "--seconds", "300", "--autostart", "ChallengeSingle1", "--registry",
                          f"redis://127.0.0.1:{redis_port}", *extra], stdout=subprocess.PIPE, stderr=log, text=True)
    procs.append(p)
    m = re.search(r"http://127\.0\.0\.1:(\d+)/", p.stdout.readline())
    return p, int(m.group(1))


def join(target, seconds=0.3, autopilot=False, name="join"):
    report = os.path.join(DIR, name + ".json")
    args = [BIN, "--join", target, "--headless", "--seconds", str(seconds), "--report", report]
    if autopilot:
        args.append("--autopilot")
    with open(os.path.join(DIR, name + ".log"), "w") as log:
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=log, timeout=seconds + 30)
    if not os.path.exists(report):
        raise SystemExit(f"{' '.join(args)} wrote no report:\n" + open(os.path.join(DIR, name + ".log")).read())
    with open(report) as f:
        return json.load(f)


def health(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(b"GET /healthz HTTP/1.0\r\n\r\n")
            data = b""
            while chunk := s.recv(1024):
                data += chunk
        head, _, body = data.decode().partition("\r\n\r\n")
        return head.split()[1] + " " + body.split()[0]
    except OSError as e:
        return str(e)


def ms(xs):
    return f"median {statistics.median(xs) * 1000:.2f} ms, p90 {sorted(xs)[int(len(xs) * 0.9)] * 1000:.2f} ms"


try:
    redis_port = free_port()
    redis = start_redis(redis_port)
    servers = [start_server(i, redis_port) for i in range(3)]
    ports = [port for _, port in servers]
    for _ in range(100):
        if redis_cli(redis_port, "scard", "ragbrawl:servers") == "3":
            break
        time.sleep(0.05)
    print(f"redis on {redis_port}, servers on {ports}")

    # 30 rooms through the first process.
    codes, spread = [], {p: 0 for p in ports}
    for i in range(30):
        r = join(f"127.0.0.1:{ports[0]}/new", name=f"new{i}")
        owner = redis_cli(redis_port, "get", "ragbrawl:room:" + r["room"])
        spread[int(owner.rsplit(":", 1)[1])] += 1
        codes.append((r["room"], int(owner.rsplit(":", 1)[1])))
    print("30 rooms asked of one process:", ", ".join(f"port {p}: {n}" for p, n in spread.items()))

    # Join time: direct against through a redirect, the same rooms, alternating.
    direct, redirected = [], []
    for n in range(20):
        code, owner = codes[n % len(codes)]
        other = next(p for p in ports if p != owner)
        d = join(f"127.0.0.1:{owner}/{code}", seconds=0.2, name="direct")
        r = join(f"127.0.0.1:{other}/{code}", seconds=0.2, name="redirected")
        assert d["redirects"] == 0 and r["redirects"] == 1 and d["room"] == r["room"] == code
        direct.append(d["joinSeconds"])
        redirected.append(r["joinSeconds"])
    print("join, direct:", ms(direct))
    print("join, through a redirect:", ms(redirected))

    # SIGKILL: time until the entry and the rooms are gone.
    victim, vport = servers[2]
    vroom = next(c for c, o in codes if o == vport)
    victim.send_signal(signal.SIGKILL)
    killed = time.monotonic()
    entry_gone = room_gone = None
    while time.monotonic() - killed < 10 and (entry_gone is None or room_gone is None):
        t = time.monotonic() - killed
        if entry_gone is None and redis_cli(redis_port, "exists", f"ragbrawl:server:ws://127.0.0.1:{vport}") == "0":
            entry_gone = t
        if room_gone is None and redis_cli(redis_port, "get", "ragbrawl:room:" + vroom) == "":
            room_gone = t
        time.sleep(0.02)
    print(f"SIGKILL: entry gone after {entry_gone:.2f} s, its room after {room_gone:.2f} s (time to live 6 s)")
    after = join(f"127.0.0.1:{ports[0]}/{vroom}", seconds=0.3, name="after_kill")
    print("  a rejoin through another process hears:", [l for l in after["log"] if "refused" in l])

    # Redis stopped in the middle of a match.
    player = subprocess.Popen([BIN, "--join", f"127.0.0.1:{ports[1]}/new", "--headless", "--autopilot",
                               "--seconds", "120", "--report", os.path.join(DIR, "match.json")],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    procs.append(player)
    print("  match in", player.stdout.readline().strip())
    time.sleep(3)
    redis.send_signal(signal.SIGTERM)
    redis.wait(timeout=10)
    t = time.monotonic()
    refused = join(f"127.0.0.1:{ports[0]}/new", name="redis_down")
    took = time.monotonic() - t
    print(f"Redis stopped: a new room is refused ({[l for l in refused['log'] if 'refused' in l]}), "
          f"the client's run {took:.2f} s; health {health(ports[0])}")
    time.sleep(2)
    redis = start_redis(redis_port)
    back = time.monotonic()
    reopened = None
    while time.monotonic() - back < 15 and reopened is None:
        if join(f"127.0.0.1:{ports[0]}/new", seconds=0.2, name="redis_back")["room"]:
            reopened = time.monotonic() - back
    print(f"Redis back (empty): new rooms open again after {reopened:.2f} s; health {health(ports[0])}")

    # Redis frozen: every call runs into its 0.5 s timeout.
    redis.send_signal(signal.SIGSTOP)
    t = time.monotonic()
    frozen = join(f"127.0.0.1:{ports[0]}/new", seconds=3, name="redis_frozen")
    print(f"Redis frozen: new room answered in {frozen['joinSeconds'] if frozen['room'] else time.monotonic() - t:.2f} s:",
          [l for l in frozen["log"] if "refused" in l] or frozen["room"])
    redis.send_signal(signal.SIGCONT)
    player.wait(timeout=120)
    with open(os.path.join(DIR, "match.json")) as f:
        m = json.load(f)
    print(f"  the match while Redis was away: over {m['matchOver']}, {m['seconds']:.1f} s, "
          f"{m['snapshots']} snapshots, champion {m['champion']}")
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGCONT)
            p.send_signal(signal.SIGINT)
    for p in procs:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(DIR, ignore_errors=True)
