"""Bench JSON files of the documented shape, with every key, made up for the tests of bench/."""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import benchlib as bl  # noqa: E402  the mode names, as the build's programs list them

STAGE_SHARES = {"start": 0.05, "rotation": 0.10, "corners": 0.20, "setup": 0.25, "spans": 0.40}


def mode_entry(mode, samples, faces=8000, spans=12000.0, pixels=110000.0):
    samples = [float(x) for x in samples]
    q = np.percentile(samples, [0, 25, 50, 75, 100])
    median = float(q[2])
    stages = {k: median * v for k, v in STAGE_SHARES.items()}
    prefix, total = {}, 0.0
    for s, p in zip(["start", "rotation", "corners", "setup", "spans"],
                    ["start", "rotation", "corners", "setup", "full"]):
        total += stages[s]
        prefix[p] = total
    widths = {"1": 900.0, "2": 800.0, "3": 700.0, "4-7": 3000.0, "8-15": 4000.0, "16-63": 2500.0, "64+": 100.0}
    workload = {"faces": faces, "rejected_off_screen": 0.0, "rejected_by_mode": faces / 2, "clipped": 0.0,
                "faces_drawn": faces / 2, "rows": spans, "spans": spans, "span_widths": widths,
                "pixels_tested": pixels, "pixels_written": pixels * 0.9, "pixels_grouped": pixels * 0.8,
                "pixels_single": pixels * 0.2, "group_width": 4, "overdraw": pixels / 90000.0,
                "lines": faces / 2 if mode == 8 else 0.0, "line_pixels": 20000.0 if mode == 8 else 0.0}
    s = median / 1000.0
    return {"mode": mode, "frames": len(samples),
            "ms": {"min": q[0], "q1": q[1], "median": median, "q3": q[3], "max": q[4]},
            "fps": 1000.0 / median, "covered_pixels": 90000.0, "ns_per_covered_pixel": median * 1e6 / 90000.0,
            "name": bl.MODE_NAMES[mode],
            "samples_ms": samples, "prefix_ms": prefix, "stages_ms": stages, "workload": workload,
            "throughput": {"faces_per_s": faces / s, "spans_per_s": spans / s, "tested_pixels_per_s": pixels / s,
                           "ns_per_face": median * 1e6 / faces, "ns_per_span": median * 1e6 / spans,
                           "ns_per_tested_pixel": median * 1e6 / pixels}}


# The limits as a bench writes them; only their presence in the JSON matters to the tools.
LIMITS = {"cpu_share_min": 0.9, "free_processors_per_thread_min": 1.0,
          "steal_max": 0.02, "spread_max": 0.25, "halves_max": 0.10, "slow_frames_max": 1.6, "rounds_max": 0.05,
          "judged_frames_min": 16}


def result(variant, modes, model="models/torusknot.3ds", faces=8000, processor="Test CPU", frames=256,
           zoom_in=0, reasons=()):
    """MODES maps a mode to its samples_ms (or to a (samples, faces, spans, pixels) tuple); REASONS are
    the (key, modes) of the bench's warning, modes empty for the whole run."""
    entries = []
    for mode, value in modes.items():
        if isinstance(value, tuple):
            samples, f, sp, px = value
            entries.append(mode_entry(mode, samples, f, sp, px))
        else:
            entries.append(mode_entry(mode, value, faces))
    return {"program": "facetlab-" + variant, "variant": variant, "processor": processor, "model": model,
            "vertices": faces // 2, "faces": faces, "frames": frames, "warmup_frames": 32,
            "zoom": 225.0 * 1.2 ** zoom_in, "zoom_in": zoom_in,
            "startup_ms": {"read": 0.1, "prepare": 0.7, "tables": 15.0, "textures": 3.7, "total": 19.5},
            "modes": entries,
            "stability": {"limits": dict(LIMITS), "unstable": bool(reasons),
                          "reasons": [{"key": k, "text": "%s reason" % k, "advice": "%s advice" % k, "modes": list(m)}
                                      for k, m in reasons]}}


def noisy_samples(seed, median, n=256, spread=0.03):
    """N frame times around MEDIAN: a smooth dependence on the frame (the rotation) plus noise."""
    rng = np.random.default_rng(seed)
    k = np.arange(n)
    return median * (1.0 + 0.5 * spread * np.sin(2 * np.pi * k / n) + spread * rng.standard_normal(n) / 3)


def write(directory, results):
    os.makedirs(directory, exist_ok=True)
    for r in results:
        with open(os.path.join(directory, "bench-%s.json" % r["variant"]), "w") as f:
            json.dump(r, f)


def sweep(directory, cost, sizes=(24, 44, 68, 90), zooms=(0, 1, 2, 3), variant="avx", modes=(0, 1),
          off=None, workload=True):
    """The runs of a bench/scale sweep whose median ms is exactly COST(faces, spans, pixels); OFF maps
    a (slices, zoom) point to a factor applied to its time. Returns the points' (faces, spans, pixels)."""
    os.makedirs(os.path.join(directory, "runs"), exist_ok=True)
    entries, points = [], []
    for n in sizes:
        faces = n * (2 * (n // 2) - 2)
        for z in zooms:
            pixels = 20000.0 * 1.44 ** z * (1.0 + 0.1 * n / 90)
            spans = 3.0 * faces ** 0.5 * pixels ** 0.5 / 10
            ms = cost(faces, spans, pixels) * ((off or {}).get((n, z), 1.0))
            r = result(variant, {m: ([ms] * 8, faces, spans, pixels) for m in modes},
                       model="models/sphere-%d.3ds" % n, faces=faces, zoom_in=z)
            if not workload:
                for m in r["modes"]:
                    del m["workload"]
            name = "runs/%s-s%d-z%+d.json" % (variant, n, z)
            with open(os.path.join(directory, name), "w") as f:
                json.dump(r, f)
            entries.append({"variant": variant, "slices": n, "zoom_step": z, "file": name})
            points.append((faces, spans, pixels))
    with open(os.path.join(directory, "sweep.json"), "w") as f:
        json.dump({"frames": 8, "sizes": list(sizes), "zooms": list(zooms), "runs": entries}, f)
    return points
