#!/usr/bin/python3
"""Prints each benchmark bar of the project beside its measured median.

Usage: bench_bars.py BARS_FILE JSON_DIR

BARS_FILE holds one bar per line ('#' starts a comment):

  label binary numerator denominator bar
      the ratio of the numerator's median time to the denominator's median
      time must stay at or below bar, e.g.
      metafile-image-1000 bench_metafile BM_Metafile/1000 BM_Direct/1000 1.10

  label binary benchmark counter op value
      the benchmark's median of a counter (bytes_per_second, items_per_second
      or a user counter; real_time and cpu_time in nanoseconds) must be
      op (>= or <=) value, e.g.
      text-reader bench_forms BM_ReadText/10000 bytes_per_second >= 20e6

JSON_DIR holds BINARY.json as written by --benchmark_out with repetitions.
Prints 'label  value  op bar  ok|OVER|MISSING|skipped' and exits 1 when a bar
is over or cannot be measured. A benchmark that stops with an error message
starting 'skipped:' (the machine cannot run it, e.g. too few processors)
skips its bar, with that message, without failing.
"""

import json
import os
import sys

TIME_SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class BarError(Exception):
    pass


def parse_bars(path):
    bars = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            where = f"{path}:{number}"
            try:
                if len(fields) == 5:
                    label, binary, numerator, denominator, bar = fields
                    bars.append(("ratio", label, binary, numerator, denominator, "<=", float(bar)))
                elif len(fields) == 6:
                    label, binary, benchmark, counter, op, value = fields
                    if op not in ("<=", ">="):
                        raise ValueError(f"operator '{op}' is neither <= nor >=")
                    bars.append(("counter", label, binary, benchmark, counter, op, float(value)))
                else:
                    raise ValueError(f"expected 5 or 6 fields, found {len(fields)}")
            except ValueError as e:
                raise BarError(f"{where}: {e}") from None
    return bars


def load_medians(json_dir, binary, cache):
    """Medians by run name for one benchmark binary's JSON output."""
    if binary in cache:
        return cache[binary]
    path = os.path.join(json_dir, binary + ".json")
    medians = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        medians = {}
        for run in data.get("benchmarks", []):
            if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
                continue
            name = run.get("run_name", run.get("name"))
            # Without repetitions there is no median; a single run stands in.
            if run.get("run_type") != "aggregate" and name in medians:
                continue
            medians[name] = run
    cache[binary] = medians
    return medians


def time_ns(run):
    return float(run["real_time"]) * TIME_SCALE[run.get("time_unit", "ns")]


def counter_value(run, counter):
    if counter in ("real_time", "cpu_time"):
        return float(run[counter]) * TIME_SCALE[run.get("time_unit", "ns")]
    if counter not in run:
        raise KeyError(counter)
    return float(run[counter])


def evaluate(bar, json_dir, cache):
    """Returns (value text, verdict)."""
    kind, label, binary, a, b, op, limit = bar
    medians = load_medians(json_dir, binary, cache)
    if medians is None:
        return "-", f"MISSING ({binary} not run)"
    if a not in medians:
        return "-", f"MISSING ({a} not in {binary})"
    for name in (a, b) if kind == "ratio" else (a,):
        message = medians.get(name, {}).get("error_message", "")
        if medians.get(name, {}).get("error_occurred") and message.startswith("skipped:"):
            return "-", message
    if kind == "ratio":
        if b not in medians:
            return "-", f"MISSING ({b} not in {binary})"
        denominator = time_ns(medians[b])
        if denominator <= 0:
            return "-", f"MISSING ({b} took no time)"
        value = time_ns(medians[a]) / denominator
        text = f"{value:.3f}"
    else:
        try:
            value = counter_value(medians[a], b)
        except KeyError:
            return "-", f"MISSING (counter {b} not in {a})"
        text = f"{value:.4g}"
    ok = value <= limit if op == "<=" else value >= limit
    return text, "ok" if ok else "OVER"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bars_path, json_dir = argv[1], argv[2]
    try:
        bars = parse_bars(bars_path)
    except (OSError, BarError) as e:
        print(f"bench_bars: {e}", file=sys.stderr)
        return 2
    if not bars:
        print("no bars defined")
        return 0
    cache = {}
    rows = []
    failed = 0
    skipped = 0
    for bar in bars:
        try:
            value, verdict = evaluate(bar, json_dir, cache)
        except (OSError, ValueError, KeyError) as e:
            value, verdict = "-", f"MISSING ({e})"
        if verdict.startswith("skipped:"):
            skipped += 1
        elif verdict != "ok":
            failed += 1
        rows.append((bar[1], value, f"{bar[5]} {bar[6]:g}", verdict))
    widths = [max(len(row[i]) for row in rows) for i in range(3)]
    for row in rows:
        print(f"{row[0]:<{widths[0]}}  {row[1]:>{widths[1]}}  {row[2]:<{widths[2]}}  {row[3]}")
    if failed:
        print(f"{failed} of {len(rows)} bars not met")
        return 1
    if skipped:
        print(f"all {len(rows) - skipped} bars measured met; {skipped} skipped")
    else:
        print(f"all {len(rows)} bars met")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
