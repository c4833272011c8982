"""Shared code of bench/compare, bench/scale and bench/report: running the programs' benches,
pooling repeated runs, the statistics of a before-and-after comparison, the least-squares fit of
the sweep, the markdown tables and every chart (matplotlib, Agg backend, SVG files)."""
import argparse
import ctypes
import glob
import importlib
import io
import json
import os
import signal
import subprocess
import sys
import textwrap

# The tool's name in its messages: bench/compare, bench/scale, ...
TOOL = "bench/" + os.path.basename(sys.argv[0] or "benchlib")
# The Debian packages of the modules the tools import; scipy (bench/scale's fit) and markdown
# (bench/report's page) are imported where they are needed, so that --help needs neither.
PACKAGES = {"matplotlib": "python3-matplotlib", "numpy": "python3-numpy", "scipy": "python3-scipy",
            "markdown": "python3-markdown"}


def missing_module(error):
    """Ends the tool with one line naming the package of the module that is missing, status 1."""
    name = (error.name or "").split(".")[0]
    print("%s: needs the Python module %s: install %s (tools/install-deps installs it)"
          % (TOOL, name or error, PACKAGES.get(name, "it")), file=sys.stderr)
    sys.exit(1)


def need(module):
    """MODULE, imported where it is first needed; without it, one line naming its package."""
    try:
        return importlib.import_module(module)
    except ImportError as e:
        missing_module(e)


try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker
    import numpy as np
except ImportError as e:
    missing_module(e)

# The programs, best first, and the render modes come from a build: its programs.tsv (written from
# variants/programs.txt) and its baseline program's --list-modes --json (frame/modes.def). The
# build is FACETLAB_BUILD, or build/release beside bench/, until a tool's --build names another
# (use_build).
PROGRAM_NAMES = []     # the programs' names, best first
PROGRAMS = {}     # name -> its row: features, sets, code, rotation, writes, lanes, float_lanes, bump, block
MODE_NAMES = []   # by mode number
MODE_DEPTHS = []  # by mode number: "16.16", "24.8" or "float"
# The techniques that walk the triangles, the default first (--list-modes --json: "techniques").
TECHNIQUE_NAMES = []
# The modes whose pixels follow the processor's reciprocal estimate (--list-modes: estimate).
ESTIMATE_MODES = []
# The estimate's fingerprint on this machine, as the build's programs print it (--version), or None.
LOCAL_ESTIMATE = [None]
# How each program rotates the model (its row's rotation form): form A's programs draw the same
# frames; a form B program shows the model in other positions.
ROTATION_FORMS = {}  # name -> "A" or "B"
COLOURS = {"avx": "#1b6ca8", "sse41": "#5aa02c", "sse3": "#e3a21a", "sse2": "#c8372d"}
EXTRA_COLOURS = ["#7b52ab", "#1b9e77", "#d95f02", "#e7298a", "#66a61e", "#a6761d"]


def use_build(build):
    """Reads the programs and the modes from BUILD; a directory without a programs.tsv (a folder
    of stand-ins) leaves them as they are."""
    table = os.path.join(build, "programs.tsv")
    if not os.path.exists(table) and os.path.exists(INSTALLED):
        # Installed, the table stands beside the sample model, above the bench tools.
        table = os.path.join(HERE, "..", "programs.tsv")
    if not os.path.exists(table):
        return
    rows = [line.rstrip("\n").split("\t") for line in open(table) if line.strip() and not line.startswith("#")]
    keys = ["features", "sets", "code", "rotation", "writes", "lanes", "float_lanes", "bump", "block", "arch"]
    programs = {r[0]: dict(zip(keys, r[1:])) for r in rows}
    try:
        listed = subprocess.run([os.path.join(build, "facetlab-" + rows[-1][0]), "--list-modes", "--json"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError, IndexError):
        return
    modes = json.loads(listed)["modes"]
    TECHNIQUE_NAMES[:] = json.loads(listed).get("techniques", [])
    set_programs([r[0] for r in rows], {name: row["rotation"] for name, row in programs.items()},
                 [m["name"] for m in modes], [m["depth"] for m in modes], programs,
                 [m["mode"] for m in modes if m.get("reciprocal") == "estimate"])
    try:
        version = subprocess.run([os.path.join(build, "facetlab-" + rows[-1][0]), "--version"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
        LOCAL_ESTIMATE[0] = next((line.split()[-1] for line in version.splitlines()
                                  if line.startswith("reciprocal estimate ")), None)
    except (OSError, subprocess.CalledProcessError):
        LOCAL_ESTIMATE[0] = None


def set_programs(names, forms, mode_names, mode_depths, programs=None, estimate_modes=()):
    PROGRAM_NAMES[:] = names
    PROGRAMS.clear()
    PROGRAMS.update(programs or {})
    ROTATION_FORMS.clear()
    ROTATION_FORMS.update(forms)
    MODE_NAMES[:] = mode_names
    MODE_DEPTHS[:] = mode_depths
    ESTIMATE_MODES[:] = estimate_modes
    for k, v in enumerate(v for v in PROGRAM_NAMES if v not in COLOURS):
        COLOURS[v] = EXTRA_COLOURS[k % len(EXTRA_COLOURS)]


def adopt(results):
    """Where no build's table was found (results copied from another machine), the programs and
    the modes are those of the bench JSON RESULTS ({program: result}): the programs in the order
    of their rows in the table (each JSON's "row"; by name after them where a bench wrote none),
    their rotation forms ("rotation") and the modes' names."""
    if PROGRAM_NAMES or not results:
        return
    names = {}
    for r in results.values():
        for m in r["modes"]:
            names.setdefault(m["mode"], m.get("name") or "mode %d" % m["mode"])
    count = max(names) + 1
    set_programs(sorted(results, key=lambda v: (results[v].get("row", len(results)), v)),
                 {v: r["rotation"] for v, r in results.items() if "rotation" in r},
                 [names.get(k, "mode %d" % k) for k in range(count)], ["?"] * count)


HERE = os.path.dirname(os.path.abspath(__file__))
# Installed (cmake --install), the tools sit beside installed.json, which names the programs'
# directory and the sample model relative to them; in the source tree they use the release build.
INSTALLED = os.path.join(HERE, "installed.json")


def default_build():
    """The build the tools measure unless --build names another: FACETLAB_BUILD where it is set (as
    tools/facetlab takes it), the installed programs, or build/release beside bench/."""
    if os.environ.get("FACETLAB_BUILD"):
        return os.environ["FACETLAB_BUILD"]
    if os.path.exists(INSTALLED):
        with open(INSTALLED) as f:
            return os.path.normpath(os.path.join(HERE, json.load(f)["programs"]))
    return os.path.normpath(os.path.join(HERE, "..", "build", "release"))


use_build(default_build())
STAGES = ["start", "rotation", "corners", "setup", "spans"]
PREFIXES = ["start", "rotation", "corners", "setup", "full"]
STAGE_COLOURS = {"start": "#9e9e9e", "rotation": "#7b52ab", "corners": "#1b9e77", "setup": "#e6ab02",
                 "spans": "#d95f02"}
SPAN_WIDTHS = ["1", "2", "3", "4-7", "8-15", "16-63", "64+"]
# The bootstrap of a comparison: resamples and seed, fixed so the same files give the same output.
BOOTSTRAP_RESAMPLES = 2000
BOOTSTRAP_SEED = 14

# Text in the charts stays text (a tenth of the size of its outlines), drawn in the page's own sans-serif.
plt.rcParams.update({"svg.fonttype": "none", "font.family": "sans-serif", "font.size": 9, "svg.hashsalt": "facetlab"})


def die(message, status=1):
    print(message, file=sys.stderr)
    sys.exit(status)


def output_dir(path, option="--out"):
    """Makes the output directory PATH (and its parents); where it cannot be made or written into,
    one line naming it and the reason, status 1."""
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        die("%s: %s %s: %s" % (TOOL, option, path, e.strerror))
    if not os.access(path, os.W_OK | os.X_OK):
        die("%s: %s %s: %s" % (TOOL, option, path, os.strerror(13)))


def run_main(main):
    """Runs a tool's main: Ctrl-C ends it with one line and status 130, a file that cannot be
    written with one line naming it and the reason, status 1; no traceback."""
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        die("%s: interrupted" % TOOL, 128 + signal.SIGINT)
    except OSError as e:
        if e.filename is None:
            raise
        die("%s: %s: %s" % (TOOL, e.filename, e.strerror))


def die_with_parent(signal_number=signal.SIGTERM):
    """In a child before it runs its program: the child gets SIGNAL_NUMBER when this script ends,
    however it ends (PR_SET_PDEATHSIG), also by SIGKILL; and at once if it has ended already."""
    parent = os.getppid()
    ctypes.CDLL(None, use_errno=True).prctl(1, signal_number)  # PR_SET_PDEATHSIG
    if os.getppid() != parent:
        os.kill(os.getpid(), signal_number)


# ---- Running and reading benches -------------------------------------------------------------

def every_processor():
    """Lets the calling process run on every processor again (a child of a pinned bench/compare)."""
    try:
        os.sched_setaffinity(0, range(os.cpu_count() or 1))
    except OSError:
        pass


def run_bench(program, model, args, json_path, all_processors=False):
    """Runs one bench, which ends with this script however it ends; returns its JSON, or None
    after a one-line note when it fails. With ALL_PROCESSORS the program may use every processor
    even when this script is pinned."""
    command = [program, "--bench", model, "--json", json_path] + args

    def prepare():
        die_with_parent()
        if all_processors:
            every_processor()
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=prepare)
    except OSError as e:
        print("%s not measured: %s" % (os.path.basename(program), e.strerror), file=sys.stderr)
        return None
    if result.returncode != 0:
        lines = result.stderr.strip().splitlines()
        print("%s not measured: %s" % (os.path.basename(program), lines[0] if lines else
                                       "status %d" % result.returncode), file=sys.stderr)
        return None
    with open(json_path) as f:
        return json.load(f)


def read_json(path):
    """The JSON file PATH; one that cannot be read or holds no JSON ends the tool with one line
    naming it and the reason, status 2."""
    try:
        with open(path) as f:
            return json.load(f)
    except OSError as e:
        die("%s: %s: %s" % (TOOL, path, e.strerror), 2)
    except ValueError as e:
        die("%s: %s: not JSON: %s" % (TOOL, path, e), 2)


# What the tools read of every bench JSON, whatever else a bench of its time wrote.
RESULT_KEYS = {"model": str, "vertices": int, "faces": int, "startup_ms": dict, "modes": list}
STARTUP_KEYS = ("read", "prepare", "tables", "total")
MODE_KEYS = {"mode": int, "ms": dict, "covered_pixels": (int, float)}
MS_KEYS = ("min", "q1", "median", "q3", "max")


def read_result(path):
    """A bench's JSON with every key the tools read; otherwise one line naming the file and what
    it lacks, status 2."""
    r = read_json(path)

    def lacks(what):
        die("%s: %s: not the JSON of a bench: %s" % (TOOL, path, what), 2)
    if not isinstance(r, dict):
        lacks("not an object")
    for key, kind in RESULT_KEYS.items():
        if not isinstance(r.get(key), kind):
            lacks('no "%s"' % key)
    if not r["modes"]:
        lacks('no mode in "modes"')
    if any(not isinstance(r["startup_ms"].get(k), (int, float)) for k in STARTUP_KEYS):
        lacks('"startup_ms" without %s' % ", ".join(STARTUP_KEYS))
    for m in r["modes"]:
        if not isinstance(m, dict) or any(not isinstance(m.get(k), kind) for k, kind in MODE_KEYS.items()):
            lacks('a mode without "mode", "ms" or "covered_pixels"')
        if any(not isinstance(m["ms"].get(k), (int, float)) for k in MS_KEYS):
            lacks('mode %d: "ms" without %s' % (m["mode"], ", ".join(MS_KEYS)))
        if not 0 <= m["mode"] < (len(MODE_NAMES) or m["mode"] + 1):
            lacks("mode %d, which the build's programs do not have" % m["mode"])
    return r


def write_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f, indent=1)
        f.write("\n")


def load_results(directory):
    """The bench-<program>.json files of a bench/compare output directory, in program order;
    without a build's table, every such file (adopt)."""
    if not PROGRAM_NAMES:
        found = {os.path.basename(p)[len("bench-"):-len(".json")]: p
                 for p in glob.glob(os.path.join(glob.escape(directory), "bench-*.json"))}
        adopt({v: read_result(p) for v, p in found.items()})
    results = {}
    for v in PROGRAM_NAMES:
        path = os.path.join(directory, "bench-%s.json" % v)
        if os.path.exists(path):
            results[v] = read_result(path)
    return results


def load_peer(directory):
    path = os.path.join(directory, "peer.json")
    return read_json(path) if os.path.exists(path) else None


def techniques_of(result):
    """The techniques RESULT measured, in its order ([None] for a bench that names none: it drew by
    the default technique, the only one it had)."""
    found = []
    for m in result["modes"]:
        if m.get("technique") not in found:
            found.append(m.get("technique"))
    return found


def same_technique(a, b):
    """Whether two techniques' names are the same one; None, a bench's that names none, is the default."""
    default = TECHNIQUE_NAMES[0] if TECHNIQUE_NAMES else None
    return (a if a is not None else default) == (b if b is not None else default)


def mode_entry(result, mode, technique=None):
    """RESULT's entry of MODE drawn by TECHNIQUE; without one, by the first technique it measured
    (the one every table of a single technique shows)."""
    if technique is None:
        technique = techniques_of(result)[0]
    return next((m for m in result["modes"] if m["mode"] == mode and same_technique(m.get("technique"), technique)),
                None)


def modes_of(results):
    """The modes every result holds, in order, each once (a run of several techniques holds each
    mode once per technique)."""
    sets = [list(dict.fromkeys(m["mode"] for m in r["modes"])) for r in results.values()]
    return [m for m in sets[0] if all(m in s for s in sets[1:])] if sets else []


def technique_argument(text):
    """A tool's --technique as the benches take it: a technique the build's programs list, or all."""
    if TECHNIQUE_NAMES and text not in TECHNIQUE_NAMES + ["all"]:
        raise argparse.ArgumentTypeError("not a technique: %r (the programs' techniques: %s, or all)"
                                         % (text, ", ".join(TECHNIQUE_NAMES)))
    return text


def technique_help():
    return ("the technique the programs draw by, %s (default: %s), or all: each mode by each"
            % (" or ".join(TECHNIQUE_NAMES) or "as the programs list them",
               TECHNIQUE_NAMES[0] if TECHNIQUE_NAMES else "the programs' own"))


def several_techniques(results):
    """Whether any result of RESULTS measured more than one technique."""
    return any(len(techniques_of(r)) > 1 for r in results.values())


def technique_suffix(result, entry):
    """" blocks" after a mode's number where RESULT measured several techniques; otherwise nothing."""
    return " " + entry["technique"] if len(techniques_of(result)) > 1 else ""


def have_key(results, key):
    """True when every mode of every result has KEY (a key the newer benches write)."""
    return bool(results) and all(key in m for r in results.values() for m in r["modes"])


def summary(samples):
    s = np.asarray(samples, dtype=float)
    q = np.percentile(s, [0, 25, 50, 75, 100])
    return {"min": q[0], "q1": q[1], "median": q[2], "q3": q[3], "max": q[4]}


def pool(runs):
    """One result from repeated runs of a program: the frame samples concatenated in run order and
    summarised again; stage and prefix figures the median over the runs; the workload of the first
    (it is the same frames every time)."""
    if len(runs) == 1:
        return runs[0]
    pooled = json.loads(json.dumps(runs[0]))
    pooled["repeats"] = len(runs)
    if any("stability" in r for r in runs):
        reasons = [dict(reason, round=k + 1) for k, r in enumerate(runs)
                   for reason in r.get("stability", {}).get("reasons", [])]
        pooled["stability"] = {"limits": limits_of(runs[0]), "unstable": bool(reasons), "reasons": reasons}
    for m in pooled["modes"]:
        entries = [mode_entry(r, m["mode"], m.get("technique")) for r in runs]
        m["round_medians"] = [e["ms"]["median"] for e in entries]
        if all("samples_ms" in e for e in entries):
            m["samples_ms"] = [x for e in entries for x in e["samples_ms"]]
            m["ms"] = summary(m["samples_ms"])
        else:
            m["ms"] = {k: float(np.median([e["ms"][k] for e in entries])) for k in m["ms"]}
        median = m["ms"]["median"]
        m["fps"] = 1000.0 / median if median > 0 else 0.0
        if m.get("covered_pixels"):
            m["ns_per_covered_pixel"] = median * 1e6 / m["covered_pixels"]
        for key in ("prefix_ms", "stages_ms"):
            if all(key in e for e in entries):
                m[key] = {k: float(np.median([e[key][k] for e in entries])) for k in m[key]}
        if "throughput" in m and "workload" in m:
            m["throughput"] = throughput(m["workload"], median)
    for key in ("startup_ms",):
        if all(key in r for r in runs):
            pooled[key] = {k: float(np.median([r[key][k] for r in runs])) for k in pooled[key]}
    return pooled


# ---- Stability ---------------------------------------------------------------------------------

# The limits of a bench JSON that carries none (an older bench): nothing is judged by them but the
# spread between rounds, whose limit the benches write too.
FALLBACK_LIMITS = {"rounds_max": 0.05}


def limits_of(result):
    """The bench's own limits, as its JSON carries them."""
    return result.get("stability", {}).get("limits") or dict(FALLBACK_LIMITS)


def reasons_of(result):
    """The reasons of the warning of a result (each run's, for a pooled one)."""
    return result.get("stability", {}).get("reasons", [])


def round_spread(entry):
    """(max - min) / min of the per-round medians of a pooled mode; None for a single run."""
    medians = entry.get("round_medians") or []
    if len(medians) < 2 or min(medians) <= 0:
        return None
    return (max(medians) - min(medians)) / min(medians)


def unstable_modes(result):
    """The modes of RESULT measured under a warning: a reason of the whole run marks every mode, one
    of some modes marks those; a spread between rounds over its limit marks that mode."""
    modes = {m["mode"] for m in result["modes"]}
    marked = set()
    for reason in reasons_of(result):
        marked |= set(reason.get("modes") or modes)
    limit = limits_of(result).get("rounds_max", FALLBACK_LIMITS["rounds_max"])
    for m in result["modes"]:
        spread = round_spread(m)
        if spread is not None and spread > limit:
            marked.add(m["mode"])
    return marked


def warning_lines(results):
    """One line per program and reason of the warnings of RESULTS, and per spread between rounds over
    its limit; empty when every run was stable."""
    lines = []
    for v, r in results.items():
        for reason in reasons_of(r):
            where = " (round %d)" % reason["round"] if "round" in reason else ""
            lines.append("facetlab-%s%s: %s; %s" % (v, where, reason["text"], reason["advice"]))
        limit = limits_of(r).get("rounds_max", FALLBACK_LIMITS["rounds_max"])
        wide = [m for m in r["modes"] if round_spread(m) is not None and round_spread(m) > limit]
        if wide:
            lines.append("facetlab-%s: the rounds' medians differ by more than %.0f %% in %s; repeat with more "
                         "rounds or stop the other load" % (v, 100 * limit, ", ".join(
                             "mode %d%s (%.0f %%%s)" % (m["mode"], technique_suffix(r, m), 100 * round_spread(m),
                                                        departing_round_text(m))
                             for m in wide)))
    return lines


def departing_round_text(entry):
    """Which round's median departs from the others' (", round 2: 1.764 ms against 1.170, 1.172"), where
    three rounds or more tell; otherwise the rounds' medians."""
    medians = entry.get("round_medians") or []
    if len(medians) < 3:
        return ", rounds " + ", ".join("%.3f" % x for x in medians) + " ms"
    middle = float(np.median(medians))
    k = max(range(len(medians)), key=lambda i: abs(medians[i] - middle))
    others = [x for i, x in enumerate(medians) if i != k]
    return ", round %d: %.3f ms against %s" % (k + 1, medians[k], ", ".join("%.3f" % x for x in others))


def warning_summary(results):
    """Per program with a warning, the few words of each of its reasons (each once, their modes
    joined): [(program, [summary, ...])]."""
    out = []
    for v, r in results.items():
        seen = {}
        for reason in reasons_of(r):
            title = reason.get("title") or reason["key"]
            modes = seen.setdefault(title, set())
            modes |= set(reason.get("modes") or [])
        limit = limits_of(r).get("rounds_max", FALLBACK_LIMITS["rounds_max"])
        wide = {m["mode"] for m in r["modes"] if round_spread(m) is not None and round_spread(m) > limit}
        if wide:
            seen["rounds differ"] = wide
        if seen:
            out.append(("facetlab-" + v, [t + (" (mode%s %s)" % ("s" if len(m) > 1 else "", ", ".join(map(str, sorted(m))))
                                               if m else "") for t, m in seen.items()]))
    return out


def warning_text(results):
    """The warning block of a markdown page, or nothing."""
    lines = warning_lines(results)
    if not lines:
        return ""
    return ("**Warning: these results may be unstable.** Rows marked `!` were measured under it:\n\n" +
            "\n".join("- " + line for line in lines) + "\n")


def rounds_agree(a, b):
    """Whether every round of A's mode entry was faster than the same round of B's: two or more
    rounds, interleaved, so that a slow spell of the machine falls on both alike. One run cannot
    see the noise from run to run, however many frames it has."""
    ra, rb = a.get("round_medians") or [], b.get("round_medians") or []
    return len(ra) >= 2 and len(ra) == len(rb) and all(x < y for x, y in zip(ra, rb))


def ranking(results, mode):
    """The programs of one mode from fastest to slowest, `<` between two told apart and `~` where
    not: told apart where their rounds agree (rounds_agree) and the 95 % interval of the change
    between neighbours excludes zero (or, without samples, their interquartile ranges do not
    overlap). A single run of each program ranks nothing."""
    entries = sorted(((mode_entry(r, mode), v) for v, r in results.items()), key=lambda e: e[0]["ms"]["median"])
    text = entries[0][1]
    for (a, va), (b, vb) in zip(entries, entries[1:]):
        apart = rounds_agree(a, b)
        if apart and "samples_ms" in a and "samples_ms" in b:
            _, low, high = bootstrap_change(a["samples_ms"], b["samples_ms"], results[va].get("repeats", 1),
                                            results[vb].get("repeats", 1), resamples=1000)
            apart = low > 0.0
        elif apart:
            apart = a["ms"]["q3"] < b["ms"]["q1"]
        text += (" < " if apart else " ~ ") + vb
    return text


def throughput(workload, median_ms):
    s = median_ms / 1000.0
    out = {}
    for name, key in (("faces", "faces"), ("spans", "spans"), ("tested_pixels", "pixels_tested")):
        n = workload.get(key, 0) or 0
        out[name + "_per_s"] = n / s if s > 0 else 0.0
    for name, key in (("face", "faces"), ("span", "spans"), ("tested_pixel", "pixels_tested")):
        n = workload.get(key, 0) or 0
        out["ns_per_" + name] = median_ms * 1e6 / n if n else 0.0
    return out


def sample_model(build):
    """The bundled sample model: the build's, else the installed one."""
    built = os.path.join(build, "models", "torusknot.3ds")
    if os.path.exists(built) or not os.path.exists(INSTALLED):
        return built
    return os.path.normpath(os.path.join(HERE, read_json(INSTALLED)["model"]))


def program_path(build, program):
    return os.path.join(build, "facetlab-" + program)


def peer_paths(build):
    """Where the peer program may be built: beside the programs, or in the bench folder."""
    return [os.path.join(build, "facetlab-peer"), os.path.join(build, "bench", "facetlab-peer")]


# ---- Comparing with a baseline ---------------------------------------------------------------

def model_key(result):
    return (os.path.basename(result.get("model", "")), result.get("vertices"), result.get("faces"))


def frame_count(result):
    if "frames" in result:
        return result["frames"]
    return result["modes"][0]["frames"] if result["modes"] else None


def incompatibilities(base, new):
    """Why two runs of a program cannot be compared (empty when they can)."""
    reasons = []
    if model_key(base) != model_key(new):
        reasons.append("different models (%s, %s vertices, %s faces against %s, %s vertices, %s faces)"
                       % (model_key(base) + model_key(new)))
    if frame_count(base) != frame_count(new):
        reasons.append("different frame counts (%s against %s)" % (frame_count(base), frame_count(new)))
    if base.get("processor") != new.get("processor"):
        reasons.append("different processors (%s against %s)" % (base.get("processor"), new.get("processor")))
    for key in ("zoom", "zoom_in"):
        if key in base and key in new and base[key] != new[key]:
            reasons.append("different %s (%s against %s)" % (key.replace("_", "-"), base[key], new[key]))
    return reasons


def _resampled_medians(samples, runs, rng, resamples):
    """Medians of bootstrap resamples of SAMPLES, the frames of RUNS runs of equal length in run
    order: each resample draws RUNS runs with replacement, then as many frames from each run, so
    that a difference between runs (a slow spell of the machine) counts as noise too."""
    s = np.asarray(samples, dtype=float)
    if runs < 1 or s.size % runs:
        runs = 1
    per_run = s.reshape(runs, s.size // runs)
    chosen = rng.integers(0, runs, (resamples, runs, 1))
    frames = rng.integers(0, per_run.shape[1], (resamples, runs, per_run.shape[1]))
    return np.median(per_run[chosen, frames].reshape(resamples, -1), axis=1)


def bootstrap_change(base, new, base_runs=1, new_runs=1, resamples=BOOTSTRAP_RESAMPLES, seed=BOOTSTRAP_SEED):
    """Change of the median frame time from BASE to NEW samples in per cent, with the 95 %
    percentile interval of a bootstrap of the ratio of medians (each side resampled on its own)."""
    rng = np.random.default_rng(seed)
    ratios = _resampled_medians(new, new_runs, rng, resamples) / _resampled_medians(base, base_runs, rng, resamples)
    lo, hi = np.percentile(ratios, [2.5, 97.5])
    change = np.median(new) / np.median(base)
    return 100.0 * (change - 1.0), 100.0 * (lo - 1.0), 100.0 * (hi - 1.0)


def baseline_rows(base_results, new_results):
    """Per mode and program: baseline and new median, change and interval (None without samples)."""
    rows = []
    for v, new in new_results.items():
        base = base_results.get(v)
        if base is None:
            continue
        for m in new["modes"]:
            b = mode_entry(base, m["mode"], m.get("technique"))
            if b is None:
                continue
            row = {"mode": m["mode"], "variant": v, "technique": technique_suffix(new, m).strip(),
                   "base": b["ms"]["median"], "new": m["ms"]["median"], "change": None, "low": None, "high": None}
            if "samples_ms" in b and "samples_ms" in m:
                row["change"], row["low"], row["high"] = bootstrap_change(
                    b["samples_ms"], m["samples_ms"], base_results[v].get("repeats", 1), new.get("repeats", 1))
            rows.append(row)
    return rows


def same(row):
    """True when the interval includes zero: no change shown."""
    return row["low"] <= 0.0 <= row["high"]


def baseline_table(rows):
    lines = ["Change of the median ms per frame against the baseline; 95 %% interval of a bootstrap "
             "of the ratio of medians (runs, then frames within them, resampled; %d resamples, seed %d); "
             "`~` where it includes zero." % (BOOTSTRAP_RESAMPLES, BOOTSTRAP_SEED), "",
             "| mode | name | program | baseline ms | new ms | change | 95 % interval |", "|---|---|---|---|---|---|---|"]
    for r in sorted(rows, key=lambda r: (r["mode"], PROGRAM_NAMES.index(r["variant"]))):
        if r["change"] is None:
            change, interval = "no samples", ""
        else:
            change = "~" if same(r) else "%+.1f %%" % r["change"]
            interval = "[%+.1f, %+.1f]" % (r["low"], r["high"])
        program = "facetlab-%s%s" % (r["variant"], " " + r["technique"] if r.get("technique") else "")
        lines.append("| %d | %s | %s | %.3f | %.3f | %s | %s |" %
                     (r["mode"], MODE_NAMES[r["mode"]], program, r["base"], r["new"], change, interval))
    return "\n".join(lines) + "\n"


# ---- Tables ----------------------------------------------------------------------------------

def estimate_of(results):
    """The reciprocal estimate's fingerprint the runs of RESULTS name (their JSON's machine), or
    None for runs that name none."""
    for r in results.values():
        found = r.get("machine", {}).get("reciprocal_estimate")
        if found:
            return found
    return None


def estimate_note(recorded, other, where):
    """One sentence on the reciprocal estimates of runs recorded with fingerprint RECORDED and of
    OTHER (WHERE names it: "this machine", "the baseline"), or None where either is unknown."""
    if not recorded or not other:
        return None
    if recorded == other:
        return "Reciprocal estimate %s, as on %s." % (recorded, where)
    modes = ("modes " + ", ".join(str(m) for m in ESTIMATE_MODES)) if ESTIMATE_MODES else \
        "modes that follow the estimate (--list-modes)"
    return ("Reciprocal estimate %s, on %s %s: another processor family, whose %s draw other "
            "pixels (their edge steps take the processor's estimate), so their times may differ for "
            "that reason alone." % (recorded, where, other, modes))


def describe_run(results):
    first = next(iter(results.values()))
    text = "Model %s: %d vertices, %d faces. Processor: %s." % (
        first["model"], first["vertices"], first["faces"], first.get("processor", "unknown"))
    extra = []
    if "zoom" in first:
        extra.append("zoom %g" % first["zoom"])
    if "frames" in first:
        extra.append("%d measured frames per mode" % first["frames"])
    if first.get("repeats", 1) > 1:
        extra.append("each program run %d times interleaved, samples pooled" % first["repeats"])
    text += " " + ", ".join(extra).capitalize() + "." if extra else ""
    measured = list(dict.fromkeys(t for r in results.values() for t in techniques_of(r) if t is not None))
    if len(measured) == 1:
        text += " Technique: %s." % measured[0]
    elif measured:
        text += (" Techniques: %s, each mode by each in turn; the tables of one technique show each program's "
                 "first (%s), the technique table all of them." % (", ".join(measured), ", ".join(sorted(
                     {techniques_of(r)[0] for r in results.values()} - {None}))))
    return text


def covered_columns(results):
    """One covered-pixels column per rotation form among RESULTS, from its first program."""
    forms = {}
    for v in results:
        forms.setdefault(ROTATION_FORMS.get(v, v), v)
    return list(forms.items())


def time_table(results):
    marked = {v: unstable_modes(r) for v, r in results.items()}
    columns = covered_columns(results)
    lines = ["Median ms per frame of drawFrame (interquartile range in brackets); lower is better. `!`: "
             "measured under a warning.", "",
             "| mode | name | " + " | ".join("facetlab-" + v for v in results) + " |",
             "|" + "---|" * (2 + len(results))]
    for mode in modes_of(results):
        cells = []
        for v, r in results.items():
            m = mode_entry(r, mode)
            cells.append("%.3f (%.3f-%.3f)%s" % (m["ms"]["median"], m["ms"]["q1"], m["ms"]["q3"],
                                                 " !" if mode in marked[v] else ""))
        lines.append("| %d | %s | %s |" % (mode, MODE_NAMES[mode], " | ".join(cells)))
    # The ranking in a table of its own: beside six programs' times it ran off the page.
    lines += ["", "The programs from fastest to slowest: `<` where every round (`--repeat` 2 or more) puts two "
              "neighbours in the same order and the 95 % interval of the change between them excludes zero, "
              "`~` where not (not told apart; one run of each tells none apart).", "",
              "| mode | name | ranking |", "|---|---|---|"]
    lines += ["| %d | %s | %s |" % (mode, MODE_NAMES[mode], ranking(results, mode)) for mode in modes_of(results)]
    forms = {}
    for v in results:
        forms.setdefault(ROTATION_FORMS.get(v, v), []).append(v)
    lines += ["", "Covered pixels per frame (depth entries the frame changed), one column per rotation form: the "
              "programs of one form cover the same pixels (%s)."
              % "; ".join("form %s: %s" % (form, ", ".join(names)) for form, names in sorted(forms.items())), "",
              "| mode | name | " + " | ".join("form %s (facetlab-%s)" % (form, v) for form, v in columns) + " |",
              "|" + "---|" * (2 + len(columns))]
    for mode in modes_of(results):
        lines.append("| %d | %s | %s |" % (mode, MODE_NAMES[mode], " | ".join(
            "%.0f" % mode_entry(results[v], mode)["covered_pixels"] for _, v in columns)))
    lines.append("")
    lines.append("Start-up, ms: " + "; ".join(
        "facetlab-%s %.1f (read %.2f, prepare %.1f, tables %.1f)" %
        (v, r["startup_ms"]["total"], r["startup_ms"]["read"], r["startup_ms"]["prepare"],
         r["startup_ms"]["tables"]) for v, r in results.items()))
    if any(round_spread(m) is not None for r in results.values() for m in r["modes"]):
        lines += ["", rounds_table(results)]
    return "\n".join(lines) + "\n"


def rounds_table(results):
    """Per mode and program the lowest and highest median of one round of a --repeat run, and their
    spread ((highest - lowest) / lowest), `!` above the limit."""
    lines = ["Spread between rounds: lowest and highest median ms of one round, and (highest - lowest) / lowest.",
             "", "| mode | name | " + " | ".join("facetlab-" + v for v in results) + " |",
             "|" + "---|" * (2 + len(results))]
    for mode in modes_of(results):
        cells = []
        for v, r in results.items():
            m = mode_entry(r, mode)
            spread = round_spread(m)
            if spread is None:
                cells.append("")
                continue
            limit = limits_of(r).get("rounds_max", FALLBACK_LIMITS["rounds_max"])
            cells.append("%.3f..%.3f, %.1f %%%s" % (min(m["round_medians"]), max(m["round_medians"]), 100 * spread,
                                                    " !" if spread > limit else ""))
        lines.append("| %d | %s | %s |" % (mode, MODE_NAMES[mode], " | ".join(cells)))
    return "\n".join(lines)


def stage_table(results):
    if not have_key(results, "stages_ms"):
        return "No stage figures: these benches write no `stages_ms`.\n"
    lines = ["Median ms per frame of each stage, and in brackets of the frame drawn up to and including it.", "",
             "| mode | program | " + " | ".join(STAGES) + " |", "|" + "---|" * (2 + len(STAGES))]
    for mode in modes_of(results):
        for v, r in results.items():
            m = mode_entry(r, mode)
            cells = ["%.3f (%.3f)" % (m["stages_ms"][s], m["prefix_ms"][p]) for s, p in zip(STAGES, PREFIXES)]
            lines.append("| %d %s | facetlab-%s | %s |" % (mode, MODE_NAMES[mode], v, " | ".join(cells)))
    return "\n".join(lines) + "\n"


def have_threads_sweep(results):
    return any(m.get("threads_sweep") for r in results.values() for m in r["modes"])


def threads_table(results):
    """Per mode and program the median of the whole frame drawn in bands on each thread count of the
    sweep, with the speed-up over one thread and the parallel efficiency (speed-up / threads)."""
    lines = ["Band-parallel frames (`--threads-sweep`): median ms, speed-up over one thread, parallel "
             "efficiency.", ""]
    for v, r in results.items():
        sweeps = [m for m in r["modes"] if m.get("threads_sweep")]
        if not sweeps:
            continue
        counts = [t["threads"] for t in sweeps[0]["threads_sweep"]]
        lines += ["facetlab-%s:" % v, "",
                  "| mode | name | " + " | ".join("%d thread%s" % (n, "s" if n > 1 else "") for n in counts) + " |",
                  "|" + "---|" * (2 + len(counts))]
        for m in sweeps:
            cells = ["%.3f, %.2fx, %.0f %%" % (t["median_ms"], t["speedup"], 100 * t["efficiency"])
                     for t in m["threads_sweep"]]
            lines.append("| %d%s | %s | %s |" % (m["mode"], technique_suffix(r, m), MODE_NAMES[m["mode"]],
                                                  " | ".join(cells)))
        lines.append("")
    return "\n".join(lines) + "\n"


def workload_table(results):
    if not have_key(results, "workload"):
        return "No workload figures: these benches write no `workload`.\n"
    # Two tables of seven columns each: one of fourteen is wider than a reader's window.
    groups = [("Faces, rows and spans per frame (averages over the measured frames).",
               [("faces", "faces"), ("off screen", "rejected_off_screen"), ("by mode", "rejected_by_mode"),
                ("clipped", "clipped"), ("drawn", "faces_drawn"), ("rows", "rows"), ("spans", "spans")]),
              ("Pixels and lines per frame.",
               [("tested px", "pixels_tested"), ("written px", "pixels_written"), ("grouped px", "pixels_grouped"),
                ("single px", "pixels_single"), ("overdraw", "overdraw"), ("lines", "lines"),
                ("line px", "line_pixels")])]
    lines = []
    for title, cols in groups:
        if lines:
            lines.append("")
        lines += [title, "", "| mode | program | " + " | ".join(c for c, _ in cols) + " |",
                  "|" + "---|" * (2 + len(cols))]
        for mode in modes_of(results):
            for v, r in results.items():
                w = mode_entry(r, mode)["workload"]
                cells = [("%.2f" % w.get(k, 0)) if k == "overdraw" else ("%.0f" % w.get(k, 0)) for _, k in cols]
                lines.append("| %d %s | facetlab-%s | %s |" % (mode, MODE_NAMES[mode], v, " | ".join(cells)))
    lines.append("")
    lines.append("Span widths, per cent of the spans:")
    lines.append("")
    lines.append("| mode | program | " + " | ".join(SPAN_WIDTHS) + " |")
    lines.append("|" + "---|" * (2 + len(SPAN_WIDTHS)))
    for mode in modes_of(results):
        for v, r in results.items():
            w = mode_entry(r, mode)["workload"]
            spans = w.get("spans") or 0
            widths = " | ".join("%.1f" % (100.0 * w.get("span_widths", {}).get(k, 0) / spans if spans else 0.0)
                                for k in SPAN_WIDTHS)
            lines.append("| %d %s | facetlab-%s | %s |" % (mode, MODE_NAMES[mode], v, widths))
    lines.append("")
    lines.append("Throughput at the median frame time (ns/tested px: per depth-tested pixel, not per covered "
                 "pixel as in the time table):")
    lines.append("")
    lines.append("| mode | program | faces M/s | spans M/s | tested px M/s | ns/face | ns/span | ns/tested px |")
    lines.append("|---|---|---|---|---|---|---|---|")
    for mode in modes_of(results):
        for v, r in results.items():
            m = mode_entry(r, mode)
            t = m.get("throughput") or throughput(m["workload"], m["ms"]["median"])
            lines.append("| %d %s | facetlab-%s | %.1f | %.1f | %.1f | %.1f | %.2f | %.3f |" % (
                mode, MODE_NAMES[mode], v, t["faces_per_s"] / 1e6, t["spans_per_s"] / 1e6,
                t["tested_pixels_per_s"] / 1e6, t["ns_per_face"], t["ns_per_span"], t["ns_per_tested_pixel"]))
    return "\n".join(lines) + "\n"


def peer_columns(results):
    """The columns of the peer table: (program, technique, label), each program's first technique
    labelled by the program alone and each later one by the program and the technique."""
    return [(v, t, v if k == 0 else "%s %s" % (v, t)) for v, r in results.items()
            for k, t in enumerate(techniques_of(r))]


def peer_rows(results, peer, rounds=()):
    """One row per mode the peer matches, our medians by peer_columns' label. ROUNDS, the (results,
    peer) of each interleaved round of a --repeat run, adds the lowest and highest ratio of a single
    round beside the pooled one."""
    rows = []
    for mode in modes_of(results):
        p = next((x for x in peer["modes"] if mode in x.get("matches", [])), None)
        if p is None:
            continue
        row = {"mode": mode, "peer_name": p["name"], "peer": p["ms"]["median"], "ours": {}, "spread": {}}
        for v, technique, label in peer_columns(results):
            entry = mode_entry(results[v], mode, technique)
            if entry is not None:
                row["ours"][label] = entry["ms"]["median"]
            ratios = []
            for ours, theirs in rounds:
                o = mode_entry(ours[v], mode, technique) if v in ours else None
                t = next((x for x in theirs["modes"] if x["name"] == p["name"]), None)
                if o is not None and t is not None and t["ms"]["median"] > 0:
                    ratios.append(o["ms"]["median"] / t["ms"]["median"])
            if len(ratios) > 1:
                row["spread"][label] = (min(ratios), max(ratios), len(ratios))
        rows.append(row)
    return rows


def peer_table(results, peer, rounds=()):
    rows = peer_rows(results, peer, rounds)
    lines = ["%s (%s, %s threads): median ms per frame of the matching peer mode, and the ratio "
             "facetlab / peer (below 1: facetlab is faster)." %
             (peer.get("program", "peer"), peer.get("renderer", "?"), peer.get("threads", "?"))]
    if any(row["spread"] for row in rows):
        lines.append("The peer ran in every round, between the programs; in brackets the lowest and the highest "
                     "ratio of one round (the pooled ratio, of the medians of all frames, can lie outside them). "
                     "The peer's threads suffer more from a busy machine than one pinned thread does, so a wide "
                     "bracket means the ratio is not settled.")
    labels = [label for _, _, label in peer_columns(results)]
    lines += ["", "| mode | name | peer mode | peer ms | " + " | ".join("facetlab-%s ratio" % v for v in labels) + " |",
              "|" + "---|" * (4 + len(labels))]
    for row in rows:
        cells = []
        for v in labels:
            if v not in row["ours"]:
                cells.append("")
                continue
            cell = "%.3f / %.3f = %.2f" % (row["ours"][v], row["peer"], row["ours"][v] / row["peer"])
            if v in row["spread"]:
                cell += " [%.2f..%.2f]" % row["spread"][v][:2]
            cells.append(cell)
        lines.append("| %d | %s | %s | %.3f | %s |" % (row["mode"], MODE_NAMES[row["mode"]], row["peer_name"],
                                                       row["peer"], " | ".join(cells)))
    return "\n".join(lines) + "\n"


def pool_peer(runs):
    """One peer result from repeated runs: each mode's frame samples concatenated and summarised again."""
    if len(runs) == 1:
        return runs[0]
    pooled = json.loads(json.dumps(runs[0]))
    pooled["repeats"] = len(runs)
    for m in pooled["modes"]:
        entries = [next(x for x in r["modes"] if x["name"] == m["name"]) for r in runs]
        if all("samples_ms" in e for e in entries):
            m["samples_ms"] = [x for e in entries for x in e["samples_ms"]]
            m["ms"] = summary(m["samples_ms"])
        else:
            m["ms"] = {k: float(np.median([e["ms"][k] for e in entries])) for k in m["ms"]}
        m["fps"] = 1000.0 / m["ms"]["median"] if m["ms"]["median"] > 0 else 0.0
    return pooled


def load_rounds(directory):
    """The (results, peer) of each round a --repeat --peer run kept in DIRECTORY/runs, in order."""
    rounds = []
    runs = os.path.join(directory, "runs")
    k = 1
    while os.path.exists(os.path.join(runs, "peer-%d.json" % k)):
        ours = {}
        for v in PROGRAM_NAMES:
            path = os.path.join(runs, "bench-%s-%d.json" % (v, k))
            if os.path.exists(path):
                ours[v] = read_result(path)
        rounds.append((ours, read_json(os.path.join(runs, "peer-%d.json" % k))))
        k += 1
    return rounds


# ---- Charts ----------------------------------------------------------------------------------

def save(fig, path):
    fig.savefig(path, format=os.path.splitext(path)[1][1:], metadata={"Date": None}
                if path.endswith(".svg") else None)
    plt.close(fig)


def _bar_layout(bars, modes):
    """y positions of one bar per mode and bar of BARS ((key, label): a program, or a program and a
    technique), the bars grouped under their mode."""
    positions, labels, group_centres = [], [], []
    y = 0.0
    for mode in modes:
        start = y
        for key, label in bars:
            positions.append((mode, key, y))
            labels.append(label)
            y += 1.0
        group_centres.append((mode, (start + y - 1) / 2))
        y += 0.8
    return positions, labels, group_centres


def _bar_axes(results, modes, title, xlabel, below=0.0, bars=None):
    """The axes of a bar chart of RESULTS' MODES, one bar per program (or per key of BARS, a list of
    (key, label)), with margins in inches (not shares of a figure as tall as its bars, which left a
    tall chart a hand's breadth of empty space above and below); BELOW inches more under the x axis
    for a legend."""
    positions, labels, centres = _bar_layout(bars or [(v, "facetlab-%s" % v) for v in results], modes)
    height = 0.19 * len(positions) + 0.15 * len(modes)
    top = 0.25 + 0.17 * (title.count("\n") + 1)
    bottom = 0.5 + below
    fig, ax = plt.subplots(figsize=(9, height + top + bottom))
    fig.subplots_adjust(top=1 - top / (height + top + bottom), bottom=bottom / (height + top + bottom))
    ax.set_yticks([p[2] for p in positions], labels, fontsize=7)
    ax.invert_yaxis()
    for mode, c in centres:
        ax.annotate("%d %s" % (mode, MODE_NAMES[mode]), xy=(0, c), xycoords=("axes fraction", "data"),
                    xytext=(-78, 0), textcoords="offset points", ha="right", va="center", fontsize=8)
    ax.set_title(title, loc="left")
    ax.set_xlabel(xlabel)
    ax.grid(axis="x", color="#dddddd")
    ax.set_axisbelow(True)
    fig.subplots_adjust(left=0.27, right=0.97)
    return fig, ax, positions


# A program at least this many times as slow as the mode's fastest is an outlier: its bar's label
# says so in bold, and the chart's title names it (one processor's masked stores can cost four
# times another's, and a long bar alone reads as a scale, not as a finding).
OUTLIER_RATIO = 1.5


def fastest_medians(results, modes):
    """Each mode's lowest median ms among the programs of RESULTS."""
    return {mode: min(mode_entry(r, mode)["ms"]["median"] for r in results.values()) for mode in modes}


def slow_outliers(results, modes):
    """The (program, mode) pairs whose median is OUTLIER_RATIO times the mode's fastest or more."""
    fastest = fastest_medians(results, modes)
    return [(v, mode) for mode in modes for v, r in results.items()
            if mode_entry(r, mode)["ms"]["median"] >= OUTLIER_RATIO * fastest[mode]]


def medians_chart(results, path, unstable=None):
    """Grouped horizontal bars: one group per mode, one bar per program, median ms per frame, each
    labelled with its ratio to the mode's fastest program; outliers bold and named in the title. The
    bars of UNSTABLE ({program: modes}) are hatched and the title says so."""
    modes = modes_of(results)
    unstable = unstable or {}
    fastest = fastest_medians(results, modes)
    outliers = slow_outliers(results, modes)
    title = "drawFrame, median ms per frame (lower is better),\nand its ratio to the mode's fastest program"
    if outliers:
        named = {}
        for v, mode in outliers:
            named.setdefault(v, []).append(str(mode))
        title += "\n" + textwrap.fill("bold: %g times the fastest or more: %s" % (
            OUTLIER_RATIO, "; ".join("facetlab-%s in mode%s %s" % (v, "s" if len(ms) > 1 else "", ", ".join(ms))
                                    for v, ms in named.items())), 80)
    if any(unstable.values()):
        title += "\nhatched: measured under a warning"
    fig, ax, positions = _bar_axes(results, modes, title, "ms")
    for mode, v, y in positions:
        m = mode_entry(results[v], mode)
        hatched = mode in unstable.get(v, ())
        ax.barh(y, m["ms"]["median"], color=COLOURS[v], height=0.85, hatch="////" if hatched else None,
                edgecolor="white" if hatched else None)
        ax.errorbar(m["ms"]["median"], y, xerr=[[m["ms"]["median"] - m["ms"]["q1"]], [m["ms"]["q3"] - m["ms"]["median"]]],
                    color="black", linewidth=0.7, capsize=1.5)
        ratio = m["ms"]["median"] / fastest[mode] if fastest[mode] > 0 else 1.0
        ax.annotate("%.3f  %.2fx" % (m["ms"]["median"], ratio), (m["ms"]["q3"], y), xytext=(4, 0),
                    textcoords="offset points", va="center", fontsize=6.5,
                    fontweight="bold" if (v, mode) in outliers else "normal")
    ax.margins(x=0.16)
    save(fig, path)


def _stage_bar(ax, y, m):
    """One stacked bar of the stages of mode entry M (negative stages, noise, drawn as zero), the
    full frame's median marked with a black tick."""
    left = 0.0
    for s in STAGES:
        w = max(0.0, m["stages_ms"][s])
        ax.barh(y, w, left=left, color=STAGE_COLOURS[s], height=0.85, edgecolor="white", linewidth=0.3)
        left += w
    ax.plot([m["prefix_ms"]["full"]] * 2, [y - 0.5, y + 0.5], color="black", linewidth=1.4)


def _stage_legend(fig):
    handles = [matplotlib.patches.Patch(color=STAGE_COLOURS[s], label=s) for s in STAGES]
    fig.legend(handles=handles, ncol=5, loc="lower center", fontsize=7, frameon=False)


def stages_chart(results, path):
    """Stacked horizontal bars: per mode one bar per program, one segment per stage."""
    modes = modes_of(results)
    fig, ax, positions = _bar_axes(results, modes, "drawFrame by stage, median ms per frame; "
                                   "| marks the full frame", "ms", below=0.3)
    for mode, v, y in positions:
        _stage_bar(ax, y, mode_entry(results[v], mode))
    _stage_legend(fig)
    save(fig, path)


def technique_bars(results):
    """The (program, technique) pairs of RESULTS, each program's techniques together, in its order."""
    return [(v, t) for v, r in results.items() for t in techniques_of(r)]


# The technique chart's segments: what comes before the triangles (start, rotation, corners: the
# same in every technique) in one, then the two stages the techniques differ in.
TECHNIQUE_SEGMENTS = [("start to corners", ("start", "rotation", "corners"), STAGE_COLOURS["start"]),
                      ("setup", ("setup",), STAGE_COLOURS["setup"]), ("spans", ("spans",), STAGE_COLOURS["spans"])]


def techniques_chart(results, path):
    """Per mode, each program's techniques one under the other, the set-up and span stages stacked
    after the stages before them, each bar labelled with the full frame's median and its ratio to
    the program's first technique."""
    modes = modes_of(results)
    pairs = technique_bars(results)
    fig, ax, positions = _bar_axes(results, modes, "drawFrame by technique and stage, median ms per frame, "
                                   "and its ratio to the program's first technique",
                                   "ms", below=0.3, bars=[(p, "facetlab-%s %s" % p) for p in pairs])
    for mode, (v, t), y in positions:
        m = mode_entry(results[v], mode, t)
        if m is None:
            continue
        left = 0.0
        for _, stages, colour in TECHNIQUE_SEGMENTS:
            w = max(0.0, sum(m["stages_ms"][s] for s in stages))
            ax.barh(y, w, left=left, color=colour, height=0.85, linewidth=0)
            left += w
        first = mode_entry(results[v], mode)["ms"]["median"]
        ax.annotate("%.3f  %.2fx" % (m["ms"]["median"], m["ms"]["median"] / first if first > 0 else 1.0),
                    (max(left, m["ms"]["median"]), y), xytext=(4, 0), textcoords="offset points",
                    va="center", fontsize=6.5)
    ax.margins(x=0.16)
    handles = [matplotlib.patches.Patch(color=colour, label=name) for name, _, colour in TECHNIQUE_SEGMENTS]
    fig.legend(handles=handles, ncol=3, loc="lower center", fontsize=7, frameon=False)
    save(fig, path)


def technique_table(results):
    """Per mode and program, each technique's median and its set-up and span stages, and its ratio
    to the program's first technique; then the blocks' own workload (row groups, blocks and the
    lanes of a block within and outside the rows' pixels) where a technique counts one."""
    techniques = list(dict.fromkeys(t for v, t in technique_bars(results)))
    first = techniques[0]
    lines = ["Each technique's median ms per frame, in brackets its set-up and span stages; the ratio is to "
             "the program's %s frame (below 1: faster)." % first, "",
             "| mode | program | " + " | ".join("%s ms (setup + spans)" % t for t in techniques) + " | " +
             " | ".join("%s / %s" % (t, first) for t in techniques[1:]) + " |",
             "|" + "---|" * (1 + 2 * len(techniques))]
    for mode in modes_of(results):
        for v, r in results.items():
            entries = [mode_entry(r, mode, t) for t in techniques]
            cells = ["%.3f (%.3f + %.3f)" % (m["ms"]["median"], m["stages_ms"]["setup"], m["stages_ms"]["spans"])
                     if m is not None and "stages_ms" in m else ("%.3f" % m["ms"]["median"] if m else "")
                     for m in entries]
            base = entries[0]
            cells += ["%.2f" % (m["ms"]["median"] / base["ms"]["median"]) if m and base and base["ms"]["median"] > 0
                      else "" for m in entries[1:]]
            lines.append("| %d %s | facetlab-%s | %s |" % (mode, MODE_NAMES[mode], v, " | ".join(cells)))
    counted = [(mode, v, m) for mode in modes_of(results) for v, r in results.items() for m in r["modes"]
               if m["mode"] == mode and m.get("workload", {}).get("row_groups")]
    if counted:
        lines += ["", "Blocks per frame: rows set up a lane each, a group at a time; blocks of rows x columns "
                  "pixels, each depth-tested at once; a block's lanes within its rows' pixels (used) and outside "
                  "them (empty).", "",
                  "| mode | program | technique | block | row groups | rows per group | blocks | used per block | "
                  "empty per block | used % |", "|---|---|---|---|---|---|---|---|---|---|"]
        for mode, v, m in counted:
            w = m["workload"]
            block = results[v].get("block", {})
            blocks = w.get("blocks") or 0
            used = w.get("block_lanes_used", 0) / blocks if blocks else 0.0
            empty = w.get("block_lanes_empty", 0) / blocks if blocks else 0.0
            lines.append("| %d %s | facetlab-%s | %s | %s | %.0f | %.2f | %.0f | %.2f | %.2f | %.0f |" % (
                mode, MODE_NAMES[mode], v, m.get("technique", ""),
                "%s x %s" % (block["rows"], block["columns"]) if block else "?", w["row_groups"],
                w.get("rows", 0) / w["row_groups"], blocks, used, empty,
                100.0 * used / (used + empty) if used + empty > 0 else 0.0))
    return "\n".join(lines) + "\n"


def threads_chart(results, path):
    """One panel per program, one above the other (side by side, six panels shrank to unreadable
    axes): speed-up over one thread against threads, one line per mode of the program's first
    technique (the bench sweeps no other), the ideal speed-up dotted."""
    programs = [v for v, r in results.items() if any(m.get("threads_sweep") for m in r["modes"])]
    fig, axes = plt.subplots(len(programs), 1, figsize=(9, 2.6 * len(programs) + 0.8), squeeze=False)
    for ax, v in zip(axes[:, 0], programs):
        top = 1
        first = techniques_of(results[v])[0]
        for m in (m for m in results[v]["modes"] if same_technique(m.get("technique"), first)):
            sweep = m.get("threads_sweep")
            if not sweep:
                continue
            counts = [t["threads"] for t in sweep]
            top = max(top, max(counts))
            ax.plot(counts, [t["speedup"] for t in sweep], marker="o", markersize=3, linewidth=1,
                    label="%d %s" % (m["mode"], MODE_NAMES[m["mode"]]))
        ax.plot([1, top], [1, top], linestyle=":", color="#999999", linewidth=1, label="ideal")
        ax.set_title("facetlab-%s: speed-up over one thread" % v, loc="left", fontsize=9)
        ax.set_xlabel("threads (bands)")
        ax.set_ylabel("speed-up")
        ax.grid(color="#dddddd")
        ax.set_axisbelow(True)
    # One legend for every panel, beside them: the modes are the same in each.
    handles, labels = axes[0][0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="upper right", ncol=1, fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0, 0.8, 1))
    save(fig, path)


def fit_plots(points, fits, program, modes, path_faces, path_pixels, technique=None):
    """Per mode a panel of measured time against faces (one series per zoom, fitted values as a dashed
    line), and one against tested pixels (one series per model); points off their fit ringed red.
    TECHNIQUE: the points and fits of that technique only (of a sweep of several)."""
    for path, xkey, series_key, series_label in ((path_faces, "faces", "zoom_step", "zoom %+d"),
                                                 (path_pixels, "pixels_tested", "slices", "sphere %d")):
        cols = min(5, len(modes))
        rows = (len(modes) + cols - 1) // cols
        fig, axes = plt.subplots(rows, cols, figsize=(2.6 * cols + 0.6, 2.3 * rows + 0.8), squeeze=False)
        for i, mode in enumerate(modes):
            ax = axes[i // cols][i % cols]
            pts = [p for p in points if p["variant"] == program and p["mode"] == mode and
                   p.get("technique") == technique]
            fit = fits.get((program, technique, mode))
            keys = sorted({p[series_key] for p in pts})
            cmap = plt.get_cmap("viridis")
            for j, k in enumerate(keys):
                s = sorted((p for p in pts if p[series_key] == k), key=lambda p: p[xkey])
                colour = cmap(j / max(1, len(keys) - 1))
                x = [p[xkey] for p in s]
                ax.plot(x, [p["ms"] for p in s], "o", color=colour, markersize=3,
                        label=series_label % k)
                if fit is not None:
                    ax.plot(x, [p["fitted"] for p in s], "--", color=colour, linewidth=0.8)
                    for p in s:
                        if p.get("outlier"):
                            ax.plot(p[xkey], p["ms"], "o", markersize=7, markerfacecolor="none",
                                    markeredgecolor="red")
            title = "%d %s" % (mode, MODE_NAMES[mode])
            if fit is not None:
                title += ", R² %.3f" % fit["r2"]
            ax.set_title(title, fontsize=8)
            ax.set_xlabel("faces" if xkey == "faces" else "tested pixels", fontsize=7)
            ax.set_ylabel("ms", fontsize=7)
            ax.tick_params(labelsize=6)
            # At most four ticks, in thousands: six-digit pixel counts side by side run into each other.
            ax.xaxis.set_major_locator(matplotlib.ticker.MaxNLocator(4))
            ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(
                lambda x, _: "%gk" % (x / 1000) if abs(x) >= 1000 else "%g" % x))
            ax.grid(color="#eeeeee")
        for i in range(len(modes), rows * cols):
            axes[i // cols][i % cols].axis("off")
        handles, labels = axes[0][0].get_legend_handles_labels()
        # The legend on a line of its own under the title, which it ran into at the figure's top.
        top = 1.0 - 0.45 / fig.get_figheight()
        fig.legend(handles, labels, loc="upper left", bbox_to_anchor=(0.01, top), fontsize=6,
                   ncol=min(8, len(labels)), frameon=False)
        fig.suptitle("facetlab-%s%s: ms per frame against %s; dashed: the fit" %
                     (program, " " + technique if technique else "", "faces" if xkey == "faces" else "tested pixels"),
                     x=0.01, ha="left", fontsize=9)
        fig.tight_layout(rect=(0, 0, 1, top - 0.3 / fig.get_figheight()))
        save(fig, path)


def crossover_chart(cross, program, first, path):
    """One panel: each mode's time by another technique over FIRST's against the face size (tested
    pixels per face, logarithmic) of the sweep's points; below the line at 1 the other technique wins."""
    fig, ax = plt.subplots(figsize=(9, 4.2))
    for (v, mode, t), pts in sorted(cross.items(), key=lambda kv: kv[0][1]):
        if v != program:
            continue
        ax.plot([x for x, _ in pts], [r for _, r in pts], marker="o", markersize=3, linewidth=0.9,
                label="%d %s, %s" % (mode, MODE_NAMES[mode], t))
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("tested pixels per face")
    ax.set_ylabel("time / %s's" % first)
    ax.set_title("facetlab-%s: each technique against %s by face size; below 1 it is the faster" % (program, first),
                 loc="left", fontsize=9)
    ax.grid(color="#eeeeee")
    ax.legend(fontsize=6.5, ncol=2, frameon=False)
    fig.tight_layout()
    save(fig, path)


# ---- The fit of the sweep --------------------------------------------------------------------

def fit_costs(faces, spans, pixels, ms):
    """Non-negative least squares of ms = a + b faces + c spans + d pixels: no cost below zero, since
    one more face, span or pixel never makes a frame faster. Returns the costs (ms per frame, ns per
    face, span and tested pixel), the names of those held at zero by the bound, R-squared and the
    fitted values."""
    y = np.asarray(ms, dtype=float)
    x = np.column_stack([np.ones_like(y), np.asarray(faces, float), np.asarray(spans, float),
                         np.asarray(pixels, float)])
    # Each column scaled to unit size first: faces and pixels differ by orders of magnitude.
    scale = np.where(np.abs(x).max(axis=0) > 0, np.abs(x).max(axis=0), 1.0)
    scaled, _ = need("scipy.optimize").nnls(x / scale, y)
    coef = scaled / scale
    fitted = x @ coef
    total = float(np.sum((y - y.mean()) ** 2))
    r2 = 1.0 - float(np.sum((y - fitted) ** 2)) / total if total > 0 else 1.0
    names = ["ms_per_frame", "ns_per_face", "ns_per_span", "ns_per_tested_pixel"]
    return {"ms_per_frame": float(coef[0]), "ns_per_face": float(coef[1] * 1e6),
            "ns_per_span": float(coef[2] * 1e6), "ns_per_tested_pixel": float(coef[3] * 1e6),
            "at_zero": [n for n, c in zip(names, coef) if c == 0.0],
            "r2": r2, "points": int(y.size), "rank": int(np.linalg.matrix_rank(x))}, fitted


COST_NAMES = ["ms_per_frame", "ns_per_face", "ns_per_span", "ns_per_tested_pixel"]


def fit_intervals(faces, spans, pixels, ms, resamples=200, seed=BOOTSTRAP_SEED):
    """95 % intervals of the fitted costs: the 2.5th and 97.5th percentiles of the fit over points
    drawn with replacement (a bootstrap of the points), {cost: (low, high)}; None where there are too
    few points for one."""
    n = len(ms)
    if n < 6:
        return None
    rng = np.random.default_rng(seed)
    data = np.column_stack([faces, spans, pixels, ms]).astype(float)
    draws = {name: [] for name in COST_NAMES}
    for _ in range(resamples):
        pick = data[rng.integers(0, n, n)]
        costs, _ = fit_costs(pick[:, 0], pick[:, 1], pick[:, 2], pick[:, 3])
        for name in COST_NAMES:
            draws[name].append(costs[name])
    return {name: (float(np.percentile(v, 2.5)), float(np.percentile(v, 97.5))) for name, v in draws.items()}


def outliers(ms, fitted, limit=0.20):
    """Indices of the points more than LIMIT (a fraction) off their fitted value."""
    return [i for i, (y, f) in enumerate(zip(ms, fitted)) if f <= 0 or abs(y - f) > limit * abs(f)]


# ---- Images ----------------------------------------------------------------------------------

def png_bytes(rgb):
    """PNG encoding of an H x W x 3 uint8 array."""
    buf = io.BytesIO()
    plt.imsave(buf, rgb, format="png")
    return buf.getvalue()


def svg_files(directory):
    return sorted(glob.glob(os.path.join(directory, "*.svg")))
