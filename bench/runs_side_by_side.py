#!/usr/bin/env python3
"""Runs of the program measured side by side, alternated, in one run, each figure with the load
average of the machine before and after it:

1. One search (SEARCHES 1) on every core: the time to the first result line, against the build
   of an older commit (--against=COMMIT, built in a temporary clone of this repository), on
   200x30x100 with half the points below the vent at elevations of their own, 200x30x100 with
   every point at or above the vent, and 500x40x100 at or above the vent; and, at 200x30x100
   half below, one thread against every core for both builds. An older build without the
   SEARCHES key runs its 100 searches, whose first result line is the same line: the lines are
   compared, and the run is stopped once it has written it.
2. Whole runs of 2 x cores searches, one thread against every core, set against the machine's
   ceiling measured in the same run: as many independent one-thread processes of two searches
   each as there are cores, started at once, process k running searches 2k and 2k + 1 of the
   whole run (VULMAR_SEED 1 + 2k; their result lines are checked against the whole run's), so
   that the ceiling does the same work as the whole run, against the whole run on one thread.
   Both at 200x30x100, every point at or above the vent and half below; and the whole run above
   the vent while one other process keeps a core busy (both runs under it), against
   max(1, 0.7 x (cores - 1)).

    python3 bench/runs_side_by_side.py [PROGRAM] [--against=COMMIT] [--against-build=PATH]
                                       [--reps=N] [--only=PART]

--against-build=PATH takes a build already made, one that has the SEARCHES key (a build of main
before a change, say), in place of --against: both builds then run the same inputs, SEARCHES 1.
PROGRAM defaults to build/vulmar; --reps (default 3) is the number of alternated repetitions,
each figure the median of them; --only=one or --only=whole runs one part. Without --against the
first part measures this build alone.
"""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_run  # noqa: E402  (the benchmark inputs)

CORES = os.cpu_count() or 1


def load():
    return os.getloadavg()[0]


def write_case(directory, size, half_below, searches):
    """The inputs of bench/whole_run.py; SEARCHES added when given."""
    os.makedirs(directory, exist_ok=True)
    whole_run.write_inputs(directory, *size, half_below=half_below)
    if searches is not None:
        with open(os.path.join(directory, "config.txt"), "a") as f:
            f.write("SEARCHES %d\n" % searches)
    return directory


def environment(threads, seed=1):
    return dict(os.environ, VULMAR_SEED=str(seed), OMP_NUM_THREADS=str(threads))


def first_result_line(program, directory, threads):
    """Seconds from the start of the program to its first result line, and the line."""
    start = time.monotonic()
    p = subprocess.Popen([program, "config.txt", "points.txt", "wind.txt"], cwd=directory,
                         env=environment(threads), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    line = p.stdout.readline()
    while line.startswith(b"#"):
        line = p.stdout.readline()
    seconds = time.monotonic() - start
    p.kill()
    p.wait()
    p.stdout.close()
    return seconds, line


def whole(program, directories, threads, seeds=(1,)):
    """Seconds for runs started at once, run k in directories[k] from seed seeds[k], and their
    result lines, run after run."""
    start = time.monotonic()
    runs = []
    for directory, seed in zip(directories, seeds):
        out = tempfile.TemporaryFile(dir=directory)
        p = subprocess.Popen([program, "config.txt", "points.txt", "wind.txt"], cwd=directory,
                             env=environment(threads, seed), stdout=out,
                             stderr=subprocess.DEVNULL)
        runs.append((p, out))
    statuses = [p.wait() for p, _ in runs]
    seconds = time.monotonic() - start
    lines = []
    for _, out in runs:
        out.seek(0)
        lines += [l for l in out.read().split(b"\n") if l and not l.startswith(b"#")]
        out.close()
    if any(s != 0 for s in statuses):
        sys.exit("a run of %s in %s failed" % (program, directories[0]))
    return seconds, lines


class Busy:
    """One other process that keeps a core busy while the object is held."""

    def __enter__(self):
        self.p = subprocess.Popen([sys.executable, "-c", "while True: pass"])
        return self

    def __exit__(self, *args):
        self.p.kill()
        self.p.wait()


def build_commit(commit, where, jobs=None):
    """Builds `vulmar` at `commit` in a clone of this repository under `where`, with `jobs`
    compile jobs (default: up to 6)."""
    repo = subprocess.check_output(["git", "-C", os.path.dirname(os.path.abspath(__file__)),
                                    "rev-parse", "--show-toplevel"], text=True).strip()
    clone = os.path.join(where, "clone")
    subprocess.check_call(["git", "clone", "-q", repo, clone])
    subprocess.check_call(["git", "-C", clone, "checkout", "-q", commit])
    build = os.path.join(clone, "build")
    subprocess.check_call(["cmake", "-S", clone, "-B", build, "-DVULMAR_BENCH=OFF"],
                          stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", build, "-j", str(jobs or min(6, CORES)), "--target",
                           "vulmar"], stdout=subprocess.DEVNULL)
    return os.path.join(build, "vulmar")


def read_arguments(argv, flags):
    """The program that `argv` names (default build/vulmar) and the values of its --NAME=VALUE
    flags: `flags` gives each NAME's default, an int default making the value an int; an
    unknown flag ends the run."""
    values = dict(flags)
    program = "build/vulmar"
    for a in argv:
        if not a.startswith("--"):
            program = a
            continue
        name, _, value = a[2:].partition("=")
        if name not in flags:
            sys.exit("unknown option %s" % a)
        values[name] = int(value) if isinstance(flags[name], int) else value
    return os.path.abspath(program), values


def median(values):
    return statistics.median(values)


def span(loads):
    return "load %.1f-%.1f" % (min(loads), max(loads))


def one_search(program, older, commit, reps, work, older_searches=False):
    cases = [("200x30x100 half below", (200, 30, 100), True),
             ("200x30x100 above", (200, 30, 100), False),
             ("500x40x100 above", (500, 40, 100), False)]
    print("One search on every core (%d), time to the first result line, median of %d "
          "alternated runs:" % (CORES, reps))
    for name, size, half_below in cases:
        tag = "%dx%dx%d%s" % (size + ("b" if half_below else "a",))
        mine = write_case(os.path.join(work, tag + "-1"), size, half_below, 1)
        theirs = mine if older_searches else write_case(os.path.join(work, tag + "-old"), size,
                                                        half_below, None)
        loads = [load()]
        runs = {"this": [], "old": []}
        one = {"this": [], "old": []}
        lines = set()
        threads_ratio = half_below
        for _ in range(reps):
            seconds, line = first_result_line(program, mine, CORES)
            runs["this"].append(seconds)
            lines.add(line)
            if older:
                seconds, line = first_result_line(older, theirs, CORES)
                runs["old"].append(seconds)
                lines.add(line)
            if threads_ratio:
                one["this"].append(first_result_line(program, mine, 1)[0])
                if older:
                    one["old"].append(first_result_line(older, theirs, 1)[0])
            loads.append(load())
        if len(lines) != 1:
            sys.exit("the first result lines differ: %r" % sorted(lines))
        text = "  %s: this build %.3f s" % (name, median(runs["this"]))
        if older:
            ratios = [o / t for o, t in zip(runs["old"], runs["this"])]
            text += ", %s %.3f s: %s / this %.2f (median of the runs' ratios %.2f)" % (
                commit, median(runs["old"]), commit, median(runs["old"]) / median(runs["this"]),
                median(ratios))
        print(text + "; %s" % span(loads))
        if threads_ratio:
            text = "  %s, one thread / every core: this build %.1fx (%.3f s / %.3f s)" % (
                name, median(one["this"]) / median(runs["this"]), median(one["this"]),
                median(runs["this"]))
            if older:
                text += ", %s %.1fx (%.3f s / %.3f s)" % (
                    commit, median(one["old"]) / median(runs["old"]), median(one["old"]),
                    median(runs["old"]))
            print(text + "; 0.8 x cores = %.1f; %s" % (0.8 * CORES, span(loads)))
        sys.stdout.flush()


def whole_runs(program, reps, work):
    searches = 2 * CORES
    print("Whole runs of %d searches, one thread against %d, and the ceiling: %d one-thread "
          "processes of 2 of the searches each, at once, against the whole run on one thread; "
          "median of %d alternated runs:" % (searches, CORES, CORES, reps))
    for name, size, half_below in [("200x30x100 above", (200, 30, 100), False),
                                   ("200x30x100 half below", (200, 30, 100), True)]:
        tag = "%dx%dx%d%s" % (size + ("b" if half_below else "a",))
        run_dir = [write_case(os.path.join(work, tag + "-whole"), size, half_below, searches)]
        two_dirs = [write_case(os.path.join(work, tag + "-two-%d" % k), size, half_below, 2)
                    for k in range(CORES)]
        two_seeds = [1 + 2 * k for k in range(CORES)]
        loads = [load()]
        t1, tn, cn = [], [], []
        for _ in range(reps):
            seconds, one_lines = whole(program, run_dir, 1)
            t1.append(seconds)
            seconds, lines = whole(program, run_dir, CORES)
            tn.append(seconds)
            if lines != one_lines or len(lines) != searches:
                sys.exit("the whole run on %d threads differs from one thread's" % CORES)
            seconds, lines = whole(program, two_dirs, 1, two_seeds)
            cn.append(seconds)
            if lines != one_lines:
                sys.exit("the processes of two searches did not run the whole run's searches")
            loads.append(load())
        speedup = median(t1) / median(tn)
        ceiling = median(t1) / median(cn)
        per_run = [b / a for a, b in zip(tn, cn)]
        print("  %s: one thread %.2f s; %d threads %.2f s = %.1fx; %d processes %.2f s = %.1fx "
              "(the ceiling); whole / ceiling %.2f (median of the runs' ratios %.2f); %s" % (
                  name, median(t1), CORES, median(tn), speedup, CORES, median(cn), ceiling,
                  speedup / ceiling, median(per_run), span(loads)))
        sys.stdout.flush()
    run_dir = [os.path.join(work, "200x30x100a-whole")]
    loads = [load()]
    t1, tn = [], []
    for _ in range(reps):
        with Busy():
            t1.append(whole(program, run_dir, 1)[0])
            tn.append(whole(program, run_dir, CORES)[0])
        loads.append(load())
    print("  200x30x100 above, one other busy process: %.2f s / %.2f s = %.1fx; "
          "max(1, 0.7 x (cores - 1)) = %.1f; %s" % (
              median(t1), median(tn), median(t1) / median(tn), max(1.0, 0.7 * (CORES - 1)),
              span(loads)))


def main():
    program, flags = read_arguments(sys.argv[1:], {"against": "", "against-build": "",
                                                   "reps": 3, "only": ""})
    commit, reps, only = flags["against"] or None, flags["reps"], flags["only"] or None
    against_build = os.path.abspath(flags["against-build"]) if flags["against-build"] else None
    work = tempfile.mkdtemp(prefix="vulmar-bench-")
    try:
        print("cores %d, load average at the start %.1f" % (CORES, load()))
        if only in (None, "one"):
            older = None
            if against_build:
                older, commit = against_build, against_build
            elif commit:
                print("building %s in a temporary clone..." % commit)
                sys.stdout.flush()
                older = build_commit(commit, work)
            one_search(program, older, commit, reps, work, older_searches=bool(against_build))
        if only in (None, "whole"):
            whole_runs(program, reps, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
