#!/usr/bin/env python3
"""Reads the benchmarks' JSON reports from a folder and prints the table of goals: each goal, its
measured ratio, whether it holds and how it was measured. Exits 1 when a figure is missing."""
import json
import sys
from pathlib import Path


def load(folder, name):
    path = Path(folder) / f"{name}.json"
    try:
        runs = json.loads(path.read_text())["benchmarks"]
    except (OSError, ValueError, KeyError):
        return {}
    return {run["name"]: run for run in runs if not run.get("error_occurred")}


def main(folder):
    send, spine, stacks, boot, frames, counted, boot_counted = (
        load(folder, n) for n in ("send", "spine", "stacks", "boot", "frames", "stacks-callgrind", "boot-callgrind"))

    def median(runs, name, field="real_time"):
        run = runs.get(name + "_median") or runs.get(name)
        return run.get(field) if run else None

    def counter(runs, prefix, field):
        for name, run in runs.items():
            if name.startswith(prefix) and field in run:
                return run[field]
        return None

    def median_counter(runs, prefix, field):
        return counter({n: r for n, r in runs.items() if n.endswith("_median")}, prefix, field)

    def ratio(a, b):
        return a / b if a is not None and b else None

    def boot_ratio(config, field, runs=boot):
        return ratio(counter(runs, f"BM_Boot/{config}/with/", field), counter(runs, f"BM_Boot/{config}/without/", field))

    def apps_ratio(kind, field, runs=boot):
        return ratio(counter(runs, f"BM_Boot/apps3100/{kind}/", field), counter(runs, f"BM_Boot/apps310/{kind}/", field))

    interleaved = "medians of interleaved repetitions"
    in_turn = "medians, stack and folder timed in turn in one process"
    booted = "medians of boots in forked children, configurations in turn"
    counted_boot = "callgrind instructions of one boot each"
    # The aged process's figure: callgrind's instruction counts when they were taken, else times.
    aged = counted if counter(counted, "BM_StackOpenCloseAfterFolderOpens", "vs_first") else stacks
    aged_how = counter(aged, "BM_StackOpenCloseAfterFolderOpens", "measured_by")
    frames_time = median(frames, "BM_FramesWhileStackOpens")
    vs10 = counter(stacks, "BM_StackOpenClose/10/", "vs_folder")
    vs1000 = counter(stacks, "BM_StackOpenClose/1000/", "vs_folder")

    # (goal, measured, limit, at most (True) or at least (False), how, unit)
    rows = [
        ("cached send vs a virtual call", median_counter(send, "SendVsVirtual/", "vs_virtual"), 3, True,
         "medians of interleaved repetitions, sends and virtual calls timed in turn"),
        ("`isIconStacked`, 10,000 stacks vs 10",
         ratio(median(spine, "IsIconStacked/10000"), median(spine, "IsIconStacked/10")), 1.5, True, interleaved),
        ("settings read, 10,000 stacks vs 10",
         ratio(median(spine, "PreferencesBool/10000"), median(spine, "PreferencesBool/10")), 1.5, True, interleaved),
        # Linear, with the cache's share: a read that walks the list for each item would be 100x.
        ("reading a stored list, 100,000 stacks vs 10,000",
         ratio(median(spine, "ReadStacksList/100000"), median(spine, "ReadStacksList/10000")), 20, True, interleaved),
        ("stack open and close vs the folder's", vs10, 1, True, in_turn),
        ("the same, instructions", counter(counted, "BM_StackVsFolderInstructions", "vs_folder"), 1, True,
         "callgrind instructions, stack and folder in one process"),
        ("the same, 1,000 stacks vs 10", ratio(vs1000, vs10), 1.5, True, in_turn + ", each over its folder"),
        ("the 1,000th open and close (after 1,000 folder opens) vs the first",
         counter(aged, "BM_StackOpenCloseAfterFolderOpens", "vs_first"), 1.1, True,
         "callgrind instructions, fresh and aged process" if aged_how == 1 else
         "medians, fresh and aged processes in turn"),
        ("boot with vs without the extension, sample device, wall", boot_ratio("sample", "median_us"), 1.1, True,
         booted),
        ("the same, CPU", boot_ratio("sample", "cpu_median_us"), 1.1, True, booted),
        ("the same, instructions", boot_ratio("sample", "instructions", boot_counted), 1.1, True, counted_boot),
        ("boot with vs without the extension, 1,000 apps, wall", boot_ratio("apps1000", "median_us"), 1.1, True,
         booted),
        ("the same, CPU", boot_ratio("apps1000", "cpu_median_us"), 1.1, True, booted),
        ("the same, instructions", boot_ratio("apps1000", "instructions", boot_counted), 1.1, True, counted_boot),
        ("boot of 3,100 apps vs 310, host alone, wall", apps_ratio("without", "median_us"), 12, True, booted),
        ("the same, CPU", apps_ratio("without", "cpu_median_us"), 12, True, booted),
        ("the same, instructions", apps_ratio("without", "instructions", boot_counted), 12, True, counted_boot),
        ("boot of 3,100 apps vs 310, with the extension, wall", apps_ratio("with", "median_us"), 12, True, booted),
        ("the same, CPU", apps_ratio("with", "cpu_median_us"), 12, True, booted),
        ("the same, instructions", apps_ratio("with", "instructions", boot_counted), 12, True, counted_boot),
        ("60 frames of a stack opening, times faster than real time",
         1000.0 / frames_time if frames_time else None, 10, False, "mean of the benchmark's runs"),
        ("peak memory after 2,000 folder opens vs after 10",
         counter(stacks, "BM_PeakMemoryAfterFolderOpens", "vs_10"), 1.05, True, "peak resident size (VmHWM)"),
    ]

    print("| goal | limit | measured | holds | measured as |")
    print("|---|---|---|---|---|")
    missing = False
    for goal, value, limit, at_most, how in rows:
        bound = ("≤ " if at_most else "≥ ") + f"{limit:g}x"
        if value is None:
            missing = True
            print(f"| {goal} | {bound} | — | no figure | {how} |")
            continue
        holds = value <= limit if at_most else value >= limit
        print(f"| {goal} | {bound} | {value:.2f}x | {'yes' if holds else '**no**'} | {how} |")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
