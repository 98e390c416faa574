#!/usr/bin/env python3
"""The posterior's sampler on every core against the machine's ceiling, side by side in one run,
on the inputs of bench/whole_run.py (200 points x 30 classes x 100 steps by default, every point
at or above the vent; the four parameters of the default box sampled):

1. One evaluation of the density on one thread against one evaluation of a search
   (build/vulmar_posterior_bench DIR: Google Benchmark, alternated, the ratio in its last line).
2. For each ensemble size: the sampler from the box's centre on every core for STEPS steps, each
   half's walkers side by side (`vulmar_posterior_bench sample halves`, which writes every
   position it evaluated) and its moves as a dataflow (`sample flow`, the same positions); then
   the ceiling: as many one-thread processes as cores started at once, each evaluating an equal
   share of those same positions (`vulmar_posterior_bench share`). All timed as whole processes,
   each the median of REPS alternated runs, with the load average before and after; the
   sampler's walkers must end in the same place in every run, either way.

    python3 bench/posterior_ceiling.py [--size=PxCxS] [--steps=N] [--walkers=W,W...] [--reps=R]

Prints sampler rate / ceiling rate (ceiling seconds / sampler seconds) for each ensemble size.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_run  # noqa: E402  (the benchmark inputs)
from runs_side_by_side import CORES, load  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "vulmar_posterior_bench")


def environment(threads):
    return dict(os.environ, OMP_NUM_THREADS=str(threads))


def sample(how, directory, walkers, steps, positions):
    start = time.monotonic()
    out = subprocess.run([BENCH, "sample", how, directory, str(walkers), str(steps), positions],
                         env=environment(CORES), check=True, capture_output=True, text=True)
    seconds = time.monotonic() - start
    words = out.stdout.split()[2:]  # after "sampler halves|flow"
    said = dict(zip(words[0::2], words[1::2]))
    return seconds, said


def ceiling(directory, positions):
    start = time.monotonic()
    runs = [subprocess.Popen([BENCH, "share", directory, positions, str(k), str(CORES)],
                             env=environment(1), stdout=subprocess.PIPE, text=True)
            for k in range(CORES)]
    outputs = [p.communicate()[0] for p in runs]
    seconds = time.monotonic() - start
    if any(p.returncode != 0 for p in runs):
        sys.exit("a share of the ceiling failed")
    evaluations = sum(int(o.split()[o.split().index("evaluations") + 1]) for o in outputs)
    return seconds, evaluations


def main():
    size, steps, walker_counts, reps = (200, 30, 100), 100, [32, 4 * CORES], 3
    for a in sys.argv[1:]:
        if a.startswith("--size="):
            size = tuple(int(v) for v in a[7:].split("x"))
        elif a.startswith("--steps="):
            steps = int(a[8:])
        elif a.startswith("--walkers="):
            walker_counts = [int(v) for v in a[10:].split(",")]
        elif a.startswith("--reps="):
            reps = int(a[7:])
        else:
            sys.exit("unknown option %s" % a)
    with tempfile.TemporaryDirectory(prefix="vulmar-posterior-bench-") as work:
        whole_run.write_inputs(work, *size)
        print("cores %d, load average at the start %.1f; inputs %dx%dx%d above the vent"
              % ((CORES, load()) + size))
        sys.stdout.flush()
        subprocess.run([BENCH, work, "--benchmark_min_time=0.5s"], check=True)
        print("\nThe sampler on %d threads against %d one-thread processes evaluating the same "
              "positions, %d steps, median of %d alternated runs:" % (CORES, CORES, steps, reps))
        for walkers in walker_counts:
            positions = os.path.join(work, "positions-%d.bin" % walkers)
            loads = [load()]
            halves, flow, theirs, digests, evaluations = [], [], [], set(), set()
            for _ in range(reps):
                for how, times in (("halves", halves), ("flow", flow)):
                    seconds, said = sample(how, work, walkers, steps, positions)
                    times.append(seconds)
                    digests.add(said["digest"])
                    evaluations.add(int(said["evaluations"]))
                seconds, evaluated = ceiling(work, positions)
                theirs.append(seconds)
                evaluations.add(evaluated)
                loads.append(load())
            if len(digests) != 1 or len(evaluations) != 1:
                sys.exit("the runs differ: digests %r, evaluations %r" % (sorted(digests),
                                                                           sorted(evaluations)))
            c = statistics.median(theirs)
            print("  %d walkers (halves of %d on %d threads), %d evaluations, acceptance %s; "
                  "ceiling %.2f s; load %.1f-%.1f" % (walkers, walkers // 2, CORES,
                                                      evaluations.pop(), said["acceptance"], c,
                                                      min(loads), max(loads)))
            for name, times in (("halves side by side", halves), ("moves as a dataflow", flow)):
                s = statistics.median(times)
                print("    %s: %.2f s, sampler / ceiling %.2f (median of the runs' ratios %.2f)"
                      % (name, s, c / s, statistics.median([b / a for a, b in zip(times, theirs)])))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
