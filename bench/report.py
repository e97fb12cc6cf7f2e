#!/usr/bin/env python3
"""Turns the Google Benchmark JSON of veltor_bench into bench/REPORT.md.

Each benchmark times our operation and a plain baseline in pairs and reports
the counters ours_ns, base_ns and ratio (medians over the pairs); its label is
"description;target[;series=NAME@SIZE]". With repetitions, the median of the
repetitions is taken. Benchmarks in a series (one operation at growing sizes)
get a second table: the cost of each further unit of size, step by step.
Further sections (e.g. the GUI start) are appended verbatim from files.
Usage: report.py BENCH.json OUT.md [SECTION.md ...]
"""
import json
import sys


def fmt(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    data = json.load(open(sys.argv[1]))
    rows, order = {}, {}
    for b in data["benchmarks"]:
        name = b["run_name"].replace("/manual_time", "").replace("/real_time", "")
        order.setdefault(name, (b.get("family_index", len(order)),
                                b.get("per_family_instance_index", 0)))
        if b.get("error_occurred"):
            rows[name] = {"error": b.get("error_message", "error"), "label": b.get("label", "")}
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if "error" in rows.get(name, {}):
            continue
        if b.get("run_type") == "iteration" and name in rows:
            continue  # the median aggregate, when there is one, comes later and wins
        rows[name] = b

    ctx = data["context"]
    lines = [
        "# Benchmarks",
        "",
        f"Made by `./dev bench` on {ctx.get('date', '')[:10]} ({ctx.get('num_cpus', '?')} CPUs). "
        "Each benchmark runs our operation and a plain baseline doing the same work back to "
        "back, alternating which goes first; the times are the medians over the pairs, the "
        "ratio is the median of the per-pair ratios (each the median of "
        f"{ctx.get('repetitions', 'several')} interleaved repetitions).",
        "",
        "| operation | ours | baseline | ratio | target | met |",
        "|---|---|---|---|---|---|",
    ]
    series, missed = {}, 0
    for name in sorted(order, key=order.get):
        b = rows.get(name)
        if b is None:
            continue
        parts = (b.get("label") or f"{name};0").split(";")
        what, target = parts[0], float(parts[1])
        if "error" in b:
            lines.append(f"| {what} | error: {b['error']} | | | ≤ {target:g}× | **no** |")
            missed += 1
            continue
        ours, base, ratio = b["ours_ns"], b["base_ns"], b["ratio"]
        met = ratio <= target
        missed += not met
        lines.append(f"| {what} | {fmt(ours)} | {fmt(base)} | {ratio:.2f}× | "
                     f"≤ {target:g}× | {'yes' if met else '**no**'} |")
        for p in parts[2:]:
            if p.startswith("series="):
                sname, size = p[len("series="):].split("@")
                series.setdefault(sname, []).append((float(size), ours))

    # Linear growth: the cost of each further unit stays the same from one
    # size to the next (a fixed start-up cost aside).
    for sname, points in series.items():
        points.sort()
        lines += ["", f"## {sname}: growth with size (MB)", "",
                  "| size | time | cost per further MB | against the first step |",
                  "|---|---|---|---|"]
        first = None
        for i, (size, t) in enumerate(points):
            if i == 0:
                lines.append(f"| {size:g} | {fmt(t)} | | |")
                continue
            size0, t0 = points[i - 1]
            step = (t - t0) / (size - size0)
            first = first or step
            lines.append(f"| {size:g} | {fmt(t)} | {fmt(step)} | {step / first:.2f}× |")
        if first and len(points) > 1:
            fixed = points[0][1] - first * points[0][0]
            lines += ["", f"Linear when the last column stays near 1; the fixed cost of a run "
                      f"(start-up, mount, save) is about {fmt(max(fixed, 0))}."]

    for extra in sys.argv[3:]:
        lines += ["", open(extra).read().rstrip()]
    open(sys.argv[2], "w").write("\n".join(lines) + "\n")
    if missed:
        print(f"report.py: {missed} target(s) missed, see {sys.argv[2]}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
