#!/usr/bin/env python3
"""A fault soak of `rivo collect` against rivo-sim.

Every line is a faulty simulated line with a fault-free twin: the same seed and
clock, so the same records. The collector works the faulty lines, is killed (-9) at
random moments and run again until it exits 0; then the store must equal what the
twins hold, read independently with `rivo exec` in seed timing: no record lost, none
twice, none at another position. A further run must store nothing.

  collect_soak.py --bin build --timing fast --faults drop=0.03,late=0.03 --kills 5

Prints one JSON object of figures; exit status 0 when everything holds.
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

CLOCK = "2026-11-02 08:00:00"


def start_sim(args, bin_dir, folder, name, seed, faults, late_ms):
    cmd = [os.path.join(bin_dir, "sim", "rivo-sim"), "--machines", args.machines, "--records", str(args.records),
           "--seed", str(seed), "--baud", str(args.baud), "--clock", CLOCK,
           "--link", os.path.join(folder, name), "--late-ms", str(late_ms)]
    for f in faults:
        cmd += ["--fault", f]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(os.path.join(folder, name)):
            return proc
        time.sleep(0.05)
    raise SystemExit("rivo-sim did not start: " + " ".join(cmd))


def machines_of(numbers):
    out = []
    for part in numbers.split(","):
        a, _, b = part.partition("-")
        out += list(range(int(a), int(b or a) + 1))
    return out


def twin_records(bin_dir, device, machines):
    """{(machine, position): text} as the twin holds them, read with rivo exec in seed timing."""
    calls = [json.dumps(["OpenComm", 1, 9600]), json.dumps(["Delaytime", 2])]
    env = dict(os.environ, RIVO_COM1=device)
    out = {}
    for m in machines:
        r = subprocess.run([os.path.join(bin_dir, "cli", "rivo"), "exec"], env=env, text=True, capture_output=True,
                           input="\n".join(calls + [json.dumps(["GetRecordCount", 1, m, 0])]) + "\n", check=True)
        count = int(json.loads(r.stdout.splitlines()[-1])["args"][2])
        lines = calls + [json.dumps(["GetOneRecord", 1, m, p, ""]) for p in range(1, count + 1)]
        r = subprocess.run([os.path.join(bin_dir, "cli", "rivo"), "exec"], env=env, text=True, capture_output=True,
                           input="\n".join(lines) + "\n", check=True)
        answers = [json.loads(x) for x in r.stdout.splitlines()][2:]
        for p, a in enumerate(answers, start=1):
            if a.get("result") != 0:
                raise SystemExit(f"the twin did not answer machine {m} position {p}: {a}")
            out[(m, p)] = a["args"][3]
    return out


def key(text):
    return text.rsplit("|", 1)[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build")
    ap.add_argument("--store", help="SQLite file or postgresql:// URI (default: a fresh file)")
    ap.add_argument("--timing", choices=["seed", "fast"], default="seed")
    ap.add_argument("--lines", type=int, default=3)
    ap.add_argument("--machines", default="1-3")
    ap.add_argument("--records", type=int, default=40)
    ap.add_argument("--baud", type=int, default=115200)
    ap.add_argument("--faults", default="drop=0.03,late=0.03,short=0.03,long=0.03,garbage=0.03,echo=0.03,split=0.03")
    ap.add_argument("--late-ms", default="500,1500,3000",
                    help="how late a late reply is, line by line (cycled): 0.5 to 3 x the delay time")
    ap.add_argument("--delaytime", type=int, default=1)
    ap.add_argument("--kills", type=int, default=3)
    ap.add_argument("--clear", choices=["none", "flags", "all"], default="none")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-runs", type=int, default=12)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    faults = [f for f in args.faults.split(",") if f]
    machines = machines_of(args.machines)
    folder = tempfile.mkdtemp(prefix="rivo-soak-")
    if not args.store:
        args.store = os.path.join(folder, "records.db")
    sims = []
    try:
        lateness = [int(x) for x in args.late_ms.split(",")]
        for i in range(args.lines):
            late_ms = lateness[i % len(lateness)]
            sims.append(start_sim(args, args.bin, folder, f"line{i}", args.seed * 100 + i, faults, late_ms))
            sims.append(start_sim(args, args.bin, folder, f"twin{i}", args.seed * 100 + i, [], late_ms))
        site = os.path.join(folder, "site.toml")
        with open(site, "w") as f:
            f.write(f'[collect]\nstore = "{args.store}"\ndelaytime = {args.delaytime}\nclear = "{args.clear}"\n')
            for i in range(args.lines):
                f.write(f'\n[[line]]\nname = "L{i}"\ndevice = "{os.path.join(folder, f"line{i}")}"\n'
                        f'baud = {args.baud}\nfast = {"true" if args.timing == "fast" else "false"}\n'
                        f'machines = ["{args.machines}"]\n')
        rivo = os.path.join(args.bin, "cli", "rivo")
        started = time.monotonic()
        kills = 0
        for _ in range(args.kills):
            p = subprocess.Popen([rivo, "collect", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                p.wait(timeout=rng.uniform(0.3, 6.0))
            except subprocess.TimeoutExpired:
                p.send_signal(signal.SIGKILL)
                p.wait()
                kills += 1
        runs, status, summary = 0, None, None
        while runs < args.max_runs:
            runs += 1
            r = subprocess.run([rivo, "collect", site], capture_output=True, text=True)
            status = r.returncode
            summary = json.loads(r.stdout) if r.stdout.strip() else None
            if status == 0:
                break
        elapsed = time.monotonic() - started
        further = subprocess.run([rivo, "collect", site], capture_output=True, text=True)
        further_summary = json.loads(further.stdout)
        stored_again = sum(m["read"] for l in further_summary["lines"] for m in l["machines"])

        r = subprocess.run([rivo, "records", "--store", args.store, "--format", "jsonl"], capture_output=True,
                           text=True, check=True)
        stored = [json.loads(x) for x in r.stdout.splitlines() if x.strip()]
        lost = twice = wrong_position = not_on_machine = 0
        held_total = 0
        for i in range(args.lines):
            twin = twin_records(args.bin, os.path.join(folder, f"twin{i}"), machines)
            held_total += len(twin)
            where = {(m, key(t)): p for (m, p), t in twin.items()}
            mine = [s for s in stored if s["line"] == f"L{i}"]
            seen = {}
            for s in mine:
                k = (s["machine"], key(s["record_text"]))
                seen[k] = seen.get(k, 0) + 1
                if k not in where:
                    not_on_machine += 1
                elif where[k] != s["position"]:
                    wrong_position += 1
            twice += sum(n - 1 for n in seen.values() if n > 1)
            lost += sum(1 for k in where if k not in seen)
        figures = {"timing": args.timing, "store": "postgresql" if args.store.startswith("postgres") else "sqlite",
                   "faults": args.faults, "clear": args.clear, "records": held_total, "stored": len(stored),
                   "kills": kills, "runs_until_exit_0": runs, "final_status": status, "lost": lost, "twice": twice,
                   "wrong_position": wrong_position, "not_on_machine": not_on_machine,
                   "stored_by_further_run": stored_again, "further_run_status": further.returncode,
                   "seconds": round(elapsed, 1)}
        print(json.dumps(figures))
        ok = (status == 0 and lost == 0 and twice == 0 and wrong_position == 0 and not_on_machine == 0
              and stored_again == 0 and further.returncode == 0)
        return 0 if ok else 1
    finally:
        for p in sims:
            p.terminate()
        for p in sims:
            p.wait()


if __name__ == "__main__":
    sys.exit(main())
