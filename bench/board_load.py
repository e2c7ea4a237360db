#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The board under load, on loopback only, bounded in count and time (bench/board_load.sh runs it).

  fault   two vorlane-board processes on one PostgreSQL; client threads submit real recordings (made
          headless with --record from varied routes, some forged, some practice, some sent twice) under
          many names; one server is killed with SIGKILL in the middle and started again. Then every
          submission must have exactly one final answer, the forged ones rejected, nothing accepted twice,
          and the board must equal the one worked out from `vorlane --verify --json` of the same files.
  scale   runs verified a second through the whole system with 1, 2 and 4 server processes.
  board   the time of GET /api/board with a million stored runs (filled by SQL, the board's table built
          by the program's own migration), and the memory of the server.

Figures are printed, never judged; the fault mode's checks are (exit status 1 when one fails).
"""

import argparse
import concurrent.futures
import hashlib
import http.client
import json
import os
import random
import re
import secrets
import signal
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

DEADLINE_S = 600  # no mode runs longer than this


def log(*parts):
    print("board_load:", *parts, flush=True)


# ---- recordings


# The route into the special room of room 1 on the keyboard, where a row of keys lies on the floor beyond a
# gap: each try walks in, jumps the gap and walks on, taking keys until the man stops or a robot gets him.
INTO_SPECIAL_ROOM = [
    "{t} key Enter", "{t2} key c", "{t3} key p", "{t4} key 1", "p1 key Right", "p261 key x", "p262 key Space",
    "p290 key Up", "p330 key PgDn", "p332 key PgDn", "p334 key PgDn", "p336 key PgDn", "p338 key PgDn"]
WANDER_KEYS = ["Left", "Right", "Up", "Down", "Space", "End", "PgDn", "Ins"]


def route(i, practice, long=False):
    """The input of run i: varied routes, games and ends, distinct for each i. A long one plays its game
    to the end: the man waits until every life is lost to the oxygen (about 9,000 passes)."""
    r = random.Random(i)
    kind = r.random()
    # The menu's keys come i ms later than in run 0, which makes every run's bytes its own.
    menu = {"t": 100 + i, "t2": 200 + i, "t3": 300 + i, "t4": 400 + i}
    lines = []
    if kind < 0.7:
        # Keys in the special room: a few whole tries, then one cut short at a chosen point.
        lines += [line.format(**menu) for line in INTO_SPECIAL_ROOM]
        tries = r.randint(0, 3)
        p = 430
        for _ in range(tries):
            lines += [f"p{p} key Right", f"p{p + 20} key Space", f"p{p + 50} key Right"]
            p += 190
        stop = r.randint(0, 100)
        lines += [f"p{p} key Right", f"p{p + 20} key Space", f"p{p + 50} key Right", f"p{p + 50 + stop} key Ins"]
        last = p + 50 + stop
        if practice:
            lines.insert(5, "p100 practice")
    else:
        # A walk at any start level, mostly scoring nothing.
        lines += ["0 control keyboard", f"{100 + i} key Enter", f"{300 + i} key p", f"{400 + i} key {r.randint(1, 5)}"]
        p = 1
        for _ in range(r.randint(5, 60)):
            p += r.randint(1, 40)
            lines.append(f"p{p} key {r.choice(WANDER_KEYS)}")
        last = p
        if practice:
            lines.insert(4, "p2 practice")
    # The game is left by Esc (the run then ends 10 s of game time later, at the menu) or cut short by quit.
    if long:
        lines.append(f"{400000 + i} key v")
        return "\n".join(lines) + "\n"
    end = "key Esc" if r.random() < 0.7 else "quit"
    lines.append(f"p{last + 20 + r.randint(0, 30)} {end}")
    return "\n".join(lines) + "\n"


def make_recordings(vorlane, folder, count, forged_share, practice_share, jobs, long=False):
    """count distinct recordings in folder: forged ones are genuine ones with a claim edited."""
    os.makedirs(folder, exist_ok=True)
    forged = set(range(0, count, max(1, round(1 / forged_share)))) if forged_share else set()
    practice = set(range(1, count, max(1, round(1 / practice_share)))) if practice_share else set()
    practice -= forged

    def make(i):
        src = os.path.join(folder, f"input{i}.replay")
        dst = os.path.join(folder, f"run{i:05d}.replay")
        with open(src, "w") as f:
            f.write(route(i, i in practice, long))
        subprocess.run([vorlane, "--headless", "--replay", src, "--record", dst, "--scores",
                        os.path.join(folder, f"HS{i}")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        os.remove(src)
        os.remove(os.path.join(folder, f"HS{i}"))
        if i in forged:
            with open(dst) as f:
                text = f.read()
            # The first game claims 250 more than it scored.
            text = re.sub(r"(# result game=1 .*?score=)([0-9.]+)",
                          lambda m: m.group(1) + str(int(float(m.group(2))) + 250), text, count=1)
            with open(dst, "w") as f:
                f.write(text)
        return dst

    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        files = list(ex.map(make, range(count)))
    digests = {hashlib.sha256(open(f, "rb").read()).hexdigest() for f in files}
    if len(digests) != len(files):
        raise RuntimeError(f"only {len(digests)} of {len(files)} recordings are distinct")
    return files, forged, practice


def verified(vorlane, files, jobs):
    """vorlane --verify --json of the files: file -> its entry."""
    out = {}
    for at in range(0, len(files), 500):
        chunk = files[at:at + 500]
        p = subprocess.run([vorlane, "--verify", "--json", "--jobs", str(jobs)] + chunk, capture_output=True,
                           timeout=300)
        for entry in json.loads(p.stdout)["files"]:
            out[entry["file"]] = entry
    return out


# ---- servers


class Server:
    def __init__(self, exe, database, workers, port=0, lease_s=3, extra=()):
        self.exe, self.database, self.workers, self.lease_s, self.extra = exe, database, workers, lease_s, extra
        self.port = port
        self.start()

    def start(self):
        args = [self.exe, "--listen", f"127.0.0.1:{self.port}", "--database", self.database, "--workers",
                str(self.workers), "--submit-rate", "1000000", "--request-rate", "100000000", "--queue-limit",
                "10000000", "--lease", str(self.lease_s), *self.extra]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            self.proc.kill()
            raise RuntimeError(f"vorlane-board did not start: {line!r}")
        self.port = int(m.group(1))
        # The server's log lines go on on its standard output: read them away so that it never blocks.
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def kill(self):
        os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()

    def memory_kib(self):
        """(resident now, resident at most) in KiB."""
        fields = {}
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def request(port, method, path, body=None, headers=None, timeout=30):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def psql(url, sql):
    p = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", url, "-c", sql],
                       capture_output=True, text=True, timeout=600)
    if p.returncode != 0:
        raise RuntimeError(f"psql: {p.stderr.strip()}")
    return p.stdout.strip()


def fresh_database(base_url, name):
    """A schema of its own in the PostgreSQL base_url names, and the URL that uses it."""
    psql(base_url, f"DROP SCHEMA IF EXISTS {name} CASCADE; CREATE SCHEMA {name}")
    sep = "&" if "?" in base_url else "?"
    return f"{base_url}{sep}options=-csearch_path%3D{name}"


# ---- the fault test


def expected_board(files, answers, entries, run_of, level=None):
    """The board worked out from --verify --json: each name's best game that is not practice."""
    best = {}
    for f in files:
        e = entries[f]
        if not e["ok"]:
            continue
        name = answers[f]
        for g in e["games"]:
            res = g["result"]
            if res["practice"] or (level is not None and res["startLevel"] != level):
                continue
            key = (-res["score"], run_of[f], res["game"])
            if name not in best or key < best[name][0]:
                best[name] = (key, (name, res["score"], res["level"], res["rooms"], run_of[f], res["game"]))
    return [v[1] for _, v in sorted(best.items(), key=lambda kv: kv[1][0])]


def fault(args):
    started = time.monotonic()
    files, forged, practice = make_recordings(args.vorlane, os.path.join(args.work, "runs"), args.runs,
                                              args.forged, args.practice, args.jobs)
    entries = verified(args.vorlane, files, args.jobs)
    genuine = [f for i, f in enumerate(files) if i not in forged]
    bad = [f for f in genuine if not entries[f]["ok"]]
    if bad:
        log(f"{len(bad)} genuine recordings do not verify, for example {bad[0]}")
        return 1
    if any(entries[files[i]]["ok"] for i in forged):
        log("a forged recording verifies")
        return 1
    scores = sorted({g["result"]["score"] for e in entries.values() for g in e["games"]})
    log(f"{len(files)} recordings ({len(forged)} forged, {len(practice)} practice), "
        f"{len(scores)} different scores from {scores[0]:g} to {scores[-1]:g}, made and verified in "
        f"{time.monotonic() - started:.1f} s")

    names = [f"player{n:03d}" for n in range(args.names)]
    tokens = {n: secrets.token_urlsafe(24) for n in names}
    # Every file once, and some twice (the same bytes again under the same name), in a shuffled order.
    rnd = random.Random(7)
    owner = {f: rnd.choice(names) for f in files}
    submissions = files + rnd.sample(files, int(len(files) * args.repeats))
    rnd.shuffle(submissions)
    data = {f: open(f, "rb").read() for f in files}

    database = fresh_database(args.postgres, f"board_load_{os.getpid()}")
    servers = [Server(args.board, database, args.workers), Server(args.board, database, args.workers)]
    log(f"two servers on one PostgreSQL, {args.workers} workers each: ports {servers[0].port}, {servers[1].port}")
    lock = threading.Lock()
    answers = []  # (file, id, status code)
    sent = [0]
    killed = threading.Event()
    restarted = threading.Event()
    failures = []

    def submit(f, index):
        path = "/api/runs?name=" + urllib.parse.quote(owner[f])
        headers = {"Authorization": "Bearer " + tokens[owner[f]], "Content-Type": "application/octet-stream"}
        # Each client tries one server, then the other: one may be down for a moment.
        for attempt in range(60):
            server = servers[(index + attempt) % 2]
            try:
                status, body = request(server.port, "POST", path, data[f], headers)
            except (ConnectionError, OSError, http.client.HTTPException):
                time.sleep(0.05 * min(attempt + 1, 10))
                continue
            if status in (429, 503):
                time.sleep(0.2)
                continue
            if status not in (200, 202):
                raise RuntimeError(f"{f}: {status} {body[:200]!r}")
            with lock:
                answers.append((f, json.loads(body)["id"], status))
                sent[0] += 1
            return
        raise RuntimeError(f"{f}: no server took it")

    def killer():
        # Once half the submissions are in, one server dies at once, and comes back a moment later.
        while sent[0] < len(submissions) // 2 and time.monotonic() - started < DEADLINE_S:
            time.sleep(0.01)
        servers[0].kill()
        killed.set()
        log(f"server on port {servers[0].port} killed (SIGKILL) after {sent[0]} submissions")
        time.sleep(0.5)
        servers[0].start()
        restarted.set()
        log(f"server started again on port {servers[0].port}")

    threading.Thread(target=killer, daemon=True).start()
    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.clients) as ex:
        futures = [ex.submit(submit, f, i) for i, f in enumerate(submissions)]
        for fu in futures:
            try:
                fu.result()
            except Exception as e:  # noqa: BLE001 - every failure is reported below
                failures.append(str(e))
    submit_s = time.monotonic() - t0
    restarted.wait(60)

    # Every run's final answer, asked of either server.
    ids = {}
    for f, run_id, _ in answers:
        ids.setdefault(f, set()).add(run_id)
    final = {}
    while len(final) < len(ids) and time.monotonic() - started < DEADLINE_S:
        for f, run_ids in ids.items():
            if f in final:
                continue
            run_id = next(iter(run_ids))
            status, body = request(servers[run_id % 2].port, "GET", f"/api/runs/{run_id}")
            if status == 200 and json.loads(body)["status"] != "queued":
                final[f] = json.loads(body)
        if len(final) < len(ids):
            time.sleep(0.2)
    answered_s = time.monotonic() - t0
    memory = [s.memory_kib() for s in servers]

    checks = []

    def check(ok, what):
        checks.append((ok, what))
        log(("ok    " if ok else "FAILED"), what)

    check(not failures, f"every submission was taken ({len(failures)} not: {failures[:3]})")
    check(len(answers) == len(submissions), f"{len(answers)} answers to {len(submissions)} submissions")
    check(all(len(v) == 1 for v in ids.values()), "the same bytes were always the same run")
    check(len({next(iter(v)) for v in ids.values()}) == len(files), "distinct recordings are distinct runs")
    check(len(final) == len(files), f"{len(final)} of {len(files)} runs have a final answer")
    wrong = [f for f in files if f in final and (final[f]["status"] == "accepted") != entries[f]["ok"]]
    check(not wrong, f"each run's answer is the verifier's ({len(wrong)} differ: {wrong[:3]})")
    check(all(final.get(files[i], {}).get("status") == "rejected" for i in forged),
          f"the {len(forged)} forged runs are rejected")
    accepted = sum(1 for f in files if final.get(f, {}).get("status") == "accepted")
    rows = psql(database, "SELECT count(*), count(*) FILTER (WHERE status = 1), count(*) FILTER (WHERE status = 0) "
                          "FROM runs").split("|")
    check(rows == [str(len(files)), str(accepted), "0"],
          f"the database holds each run once, {accepted} accepted, none waiting (runs, accepted, waiting: {rows})")
    games = psql(database, "SELECT count(*) FROM games")
    want_games = sum(len(final[f]["games"]) for f in final)
    check(games == str(want_games), f"each run's games stored once ({games} rows, {want_games} games)")

    taken_again = psql(database, "SELECT count(*) FROM runs WHERE attempts > 1")
    log(f"{taken_again} runs were taken again after their worker's lease ran out")

    run_of = {f: next(iter(v)) for f, v in ids.items()}
    for level in [None, 1, 2, 3, 4, 5]:
        query = "/api/board?limit=1000" + ("" if level is None else f"&level={level}")
        status, body = request(servers[1].port, "GET", query)
        got = [(e["name"], e["score"], e["level"], e["rooms"], e["run"], e["game"])
               for e in json.loads(body)["entries"]]
        want = expected_board(files, owner, entries, run_of, level)
        check(got == want, f"the board{'' if level is None else f' of level {level}'} ({len(got)} names) is the "
                           f"one --verify --json gives ({len(want)} names)")

    for s in servers:
        s.stop()
    log(f"submitted in {submit_s:.1f} s ({len(submissions) / submit_s:.0f} a second), all answered after "
        f"{answered_s:.1f} s; memory of each server (now, at most): "
        + ", ".join(f"{now / 1024:.0f} MiB, {peak / 1024:.0f} MiB" for now, peak in memory))
    psql(args.postgres, f"DROP SCHEMA board_load_{os.getpid()} CASCADE")
    return 0 if all(ok for ok, _ in checks) else 1


# ---- throughput with 1, 2, 4 servers


def scale(args):
    files, forged, practice = make_recordings(args.vorlane, os.path.join(args.work, "runs"), args.runs, 0, 0,
                                              args.jobs, args.long)
    passes = []
    for f in files:
        for line in open(f):
            m = re.match(r"# result .*?pass=(\d+)", line)
            if m:
                passes.append(int(m.group(1)))
    log(f"{len(files)} recordings, {statistics.mean(passes):.0f} passes a game on average")
    tokens = [secrets.token_urlsafe(24) for _ in range(args.names)]
    results = []
    for count in args.servers:
        schema = f"board_scale_{os.getpid()}_{count}"
        database = fresh_database(args.postgres, schema)
        # The queue filled first through a server without workers, so that only the playing is timed.
        front = Server(args.board, database, 0)

        def send(i):
            for _ in range(100):
                try:
                    status, body = request(front.port, "POST", f"/api/runs?name=p{i % args.names}",
                                           open(files[i], "rb").read(),
                                           {"Authorization": "Bearer " + tokens[i % args.names]})
                except ConnectionError:  # a 429 answered before the body was read closes the connection
                    status, body = 429, b""
                if status != 429:  # a burst of submissions from one address
                    break
                time.sleep(0.01)
            assert status == 202, (status, body)

        with concurrent.futures.ThreadPoolExecutor(16) as ex:
            list(ex.map(send, range(len(files))))
        front.stop()
        t0 = time.monotonic()
        servers = [Server(args.board, database, args.workers) for _ in range(count)]
        while psql(database, "SELECT count(*) FROM runs WHERE status = 0") != "0":
            if time.monotonic() - t0 > DEADLINE_S:
                raise RuntimeError("the queue did not drain")
            time.sleep(0.05)
        seconds = time.monotonic() - t0
        memory = [s.memory_kib()[1] for s in servers]
        for s in servers:
            s.stop()
        psql(args.postgres, f"DROP SCHEMA {schema} CASCADE")
        rate = len(files) / seconds
        results.append((count, rate))
        log(f"{count} server(s) x {args.workers} workers: {len(files)} runs in {seconds:.2f} s, {rate:.0f} runs "
            f"a second ({rate / results[0][1] / count * 100:.0f} % of linear); most memory of a server "
            f"{max(memory) / 1024:.0f} MiB")
    return 0


# ---- the board with a million runs


def board(args):
    schema = f"board_million_{os.getpid()}"
    database = fresh_database(args.postgres, schema)
    Server(args.board, database, 0).stop()  # the schema, at its current version
    names = max(1, args.runs // 10)
    t0 = time.monotonic()
    # A million runs of a hundred thousand names, each run one game, as the first version of the schema held
    # them; the board's table is then dropped and the server's migration builds it from the runs.
    psql(database, f"""
        INSERT INTO names SELECT 'player' || n, md5(n::text), '2027-01-01T00:00:00Z' FROM generate_series(1, {names}) n;
        INSERT INTO runs (sha256, name, recording, submitted_at, status, finished_at)
          SELECT md5(i::text) || md5((-i)::text), 'player' || (1 + i % {names}), convert_to('recording ' || i, 'UTF8'),
                 '2027-01-01T00:00:00Z', 1, '2027-01-01T00:00:01Z' FROM generate_series(1, {args.runs}) i;
        INSERT INTO games SELECT id, 1, (hashtext(id::text) & 65535) * 10, 1 + id % 5, 1 + id % 5, id % 11, 'over', 0 FROM runs;
        DROP TABLE board_best; UPDATE schema_version SET version = 1; ANALYZE""")
    fill_s = time.monotonic() - t0
    size = psql(database, "SELECT pg_size_pretty(pg_database_size(current_database()))")
    t0 = time.monotonic()
    server = Server(args.board, database, 1)
    migrate_s = time.monotonic() - t0
    started_kib = server.memory_kib()[0]
    psql(database, "ANALYZE")
    best_rows = psql(database, "SELECT count(*) FROM board_best")
    log(f"{args.runs} runs of {names} names stored in {fill_s:.0f} s (the database {size}); the migration built "
        f"the board's {best_rows} rows as the server started, in {migrate_s:.1f} s")
    plan = psql(database, "EXPLAIN ANALYZE SELECT name, score, level, rooms, run_id, game, submitted_at FROM "
                          "board_best WHERE scope = -1 ORDER BY score DESC, run_id, game LIMIT 100")
    log("the board's plan:\n    " + plan.replace("\n", "\n    "))

    def timed(path):
        t = time.monotonic()
        status, _ = request(server.port, "GET", path)
        assert status == 200
        return (time.monotonic() - t) * 1000

    for label, path in [("GET /api/board", "/api/board"), ("GET /api/board?level=3&limit=1000",
                                                            "/api/board?level=3&limit=1000")]:
        for clients in [1, 16]:
            with concurrent.futures.ThreadPoolExecutor(clients) as ex:
                ms = sorted(ex.map(lambda _: timed(path), range(args.requests)))
            log(f"{label}, {clients} client(s), {len(ms)} requests: p50 {ms[len(ms) // 2]:.2f} ms, "
                f"p99 {ms[int(len(ms) * 0.99)]:.2f} ms")
    now, peak = server.memory_kib()
    log(f"the server's memory: {started_kib / 1024:.0f} MiB once started, {now / 1024:.0f} MiB after the "
        f"requests, {peak / 1024:.0f} MiB at most")
    server.stop()
    psql(args.postgres, f"DROP SCHEMA {schema} CASCADE")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mode", choices=["fault", "scale", "board"])
    ap.add_argument("--vorlane", required=True)
    ap.add_argument("--board", required=True)
    ap.add_argument("--postgres", default=os.environ.get("VORLANE_TEST_POSTGRES"))
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=2000)
    ap.add_argument("--names", type=int, default=200)
    ap.add_argument("--clients", type=int, default=16)
    ap.add_argument("--workers", type=int, default=3)
    ap.add_argument("--servers", type=lambda s: [int(x) for x in s.split(",")], default=[1, 2, 4])
    ap.add_argument("--forged", type=float, default=0.05)
    ap.add_argument("--practice", type=float, default=0.05)
    ap.add_argument("--repeats", type=float, default=0.05)
    ap.add_argument("--requests", type=int, default=2000)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--long", action="store_true", help="scale: games played to their end (game over)")
    args = ap.parse_args()
    if not args.postgres:
        sys.exit("board_load: no PostgreSQL (run it through bench/board_load.sh, or set VORLANE_TEST_POSTGRES)")
    sys.exit({"fault": fault, "scale": scale, "board": board}[args.mode](args))


if __name__ == "__main__":
    main()
