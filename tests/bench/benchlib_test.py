"""Unit tests of bench/benchlib.py: the fit of the sweep, the comparison statistics, pooling."""
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as bl  # noqa: E402
import fixtures as fx  # noqa: E402


class FitTest(unittest.TestCase):
    # 0.05 ms per frame, 20 ns per face, 15 ns per span, 1.5 ns per tested pixel.
    A, B, C, D = 0.05, 20e-6, 15e-6, 1.5e-6

    def sweep(self):
        faces, spans, pixels = [], [], []
        for f in (528, 1224, 2600, 4488, 7920):
            for p in (10000.0, 40000.0, 160000.0, 360000.0):
                faces.append(f)
                pixels.append(p)
                spans.append(0.3 * (f * p) ** 0.5)
        return np.array(faces, float), np.array(spans), np.array(pixels)

    def test_exact_data_gives_back_its_coefficients(self):
        f, s, p = self.sweep()
        costs, fitted = bl.fit_costs(f, s, p, self.A + self.B * f + self.C * s + self.D * p)
        self.assertAlmostEqual(costs["ms_per_frame"], 0.05, places=9)
        self.assertAlmostEqual(costs["ns_per_face"], 20.0, places=6)
        self.assertAlmostEqual(costs["ns_per_span"], 15.0, places=6)
        self.assertAlmostEqual(costs["ns_per_tested_pixel"], 1.5, places=6)
        self.assertAlmostEqual(costs["r2"], 1.0, places=12)
        self.assertEqual(costs["rank"], 4)

    def test_noise_lowers_r2_and_keeps_the_costs_near(self):
        f, s, p = self.sweep()
        rng = np.random.default_rng(1)
        ms = (self.A + self.B * f + self.C * s + self.D * p) * (1 + 0.02 * rng.standard_normal(f.size))
        costs, _ = bl.fit_costs(f, s, p, ms)
        self.assertLess(costs["r2"], 1.0)
        self.assertGreater(costs["r2"], 0.95)
        self.assertAlmostEqual(costs["ns_per_tested_pixel"], 1.5, delta=0.15)

    def test_the_intervals_hold_the_true_costs_and_shrink_with_exact_data(self):
        f, s, p = self.sweep()
        exact = self.A + self.B * f + self.C * s + self.D * p
        rng = np.random.default_rng(2)
        noisy = exact * (1 + 0.02 * rng.standard_normal(f.size))
        truth = {"ms_per_frame": 0.05, "ns_per_face": 20.0, "ns_per_span": 15.0, "ns_per_tested_pixel": 1.5}
        exact_intervals, noisy_intervals = bl.fit_intervals(f, s, p, exact), bl.fit_intervals(f, s, p, noisy)
        for name, value in truth.items():
            with self.subTest(cost=name):
                low, high = noisy_intervals[name]
                self.assertLessEqual(low, value)
                self.assertGreaterEqual(high, value)
                self.assertAlmostEqual(exact_intervals[name][0], value, places=5)
                self.assertAlmostEqual(exact_intervals[name][1], value, places=5)
        self.assertIsNone(bl.fit_intervals(f[:5], s[:5], p[:5], exact[:5]))

    def test_only_the_point_off_by_more_than_a_fifth_is_named(self):
        f, s, p = self.sweep()
        ms = self.A + self.B * f + self.C * s + self.D * p
        ms[7] *= 1.6
        costs, fitted = bl.fit_costs(f, s, p, ms)
        self.assertEqual(bl.outliers(ms, fitted), [7])

    def test_costs_stay_non_negative_where_plain_least_squares_goes_below_zero(self):
        # Times that fall with the faces at a fixed pixel count: plain least squares gives a negative
        # cost per face; the bound holds it at zero and says so.
        f, s, p = self.sweep()
        ms = self.A + self.D * p - 2e-6 * f + 0.001 * np.sin(np.arange(f.size))
        unbounded = np.linalg.lstsq(np.column_stack([np.ones_like(f), f, s, p]), ms, rcond=None)[0]
        self.assertLess(unbounded[1], 0.0)
        costs, fitted = bl.fit_costs(f, s, p, ms)
        for key in ("ms_per_frame", "ns_per_face", "ns_per_span", "ns_per_tested_pixel"):
            self.assertGreaterEqual(costs[key], 0.0, key)
        self.assertIn("ns_per_face", costs["at_zero"])
        self.assertTrue(np.all(fitted >= 0))

    def test_limit_is_twenty_per_cent_either_way(self):
        cases = [(1.19, []), (1.21, [0]), (0.81, []), (0.79, [0])]
        for ratio, named in cases:
            with self.subTest(ratio=ratio):
                self.assertEqual(bl.outliers([ratio], [1.0]), named)


class ChangeTest(unittest.TestCase):
    def test_identical_samples_include_zero(self):
        s = fx.noisy_samples(3, 0.7)
        change, low, high = bl.bootstrap_change(s, s)
        self.assertEqual(change, 0.0)
        self.assertTrue(low <= 0.0 <= high)

    def test_samples_scaled_by_1_05_are_five_per_cent_slower(self):
        s = fx.noisy_samples(4, 0.7)
        change, low, high = bl.bootstrap_change(s, s * 1.05)
        self.assertAlmostEqual(change, 5.0, places=9)
        self.assertTrue(0.0 < low < 5.0 < high)

    def test_a_spread_between_repeats_counts_as_noise(self):
        # Three runs each side, each run's frames within 0.1 % of its level; the levels 3 % apart.
        def runs(levels):
            return np.concatenate([level * (1 + 0.001 * np.sin(np.arange(256))) for level in levels])
        base, new = runs([0.97, 1.00, 1.03]), runs([0.99, 1.02, 1.05])
        _, low, high = bl.bootstrap_change(base, new, 3, 3)
        self.assertTrue(low <= 0.0 <= high, (low, high))
        # Taken as one run of 768 frames, the same samples seem to differ.
        _, low, high = bl.bootstrap_change(base, new, 1, 1)
        self.assertGreater(low, 0.0)

    def test_same_input_same_interval(self):
        s = fx.noisy_samples(5, 0.7)
        self.assertEqual(bl.bootstrap_change(s, s * 0.98), bl.bootstrap_change(s, s * 0.98))

    def test_incompatible_runs_say_why(self):
        base = fx.result("avx", {0: [1.0] * 4})
        cases = [({"model": "models/other.3ds"}, "different models"),
                 ({"faces": 12}, "different models"),
                 ({"frames": 128}, "different frame counts"),
                 ({"processor": "Other CPU"}, "different processors"),
                 ({"zoom_in": 2}, "different zoom-in")]
        for change, reason in cases:
            with self.subTest(change=change):
                new = dict(base, **change)
                self.assertEqual([r.split(" (")[0] for r in bl.incompatibilities(base, new)], [reason])
        moved = dict(base, model="/elsewhere/models/torusknot.3ds")
        self.assertEqual(bl.incompatibilities(base, moved), [])

    def test_a_program_far_slower_than_the_modes_fastest_is_an_outlier(self):
        # As the byte-masked store programs measured on an Intel Ice Lake: four times as slow in the
        # grouped mode 0, level in the per-pixel mode 3.
        medians = {"avx": (1.177, 1.749), "sse41": (1.179, 1.827), "sse3": (5.278, 1.883), "sse2": (1.70, 1.863)}
        runs = {v: fx.result(v, {0: [a] * 8, 3: [b] * 8}) for v, (a, b) in medians.items()}
        self.assertEqual(bl.slow_outliers(runs, [0, 3]), [("sse3", 0)])

    def test_runs_of_another_estimate_family_say_which_modes_may_differ(self):
        amd, intel = "10bf236b3d269325", "3ee9dd80a98a4383"
        runs = {"avx": dict(fx.result("avx", {0: [1.0] * 4}), machine={"reciprocal_estimate": intel})}
        self.assertEqual(bl.estimate_of(runs), intel)
        self.assertIsNone(bl.estimate_of({"avx": fx.result("avx", {0: [1.0] * 4})}))
        other = bl.estimate_note(intel, amd, "this machine")
        self.assertIn(intel, other)
        self.assertIn(amd, other)
        self.assertIn("modes %s" % ", ".join(str(m) for m in bl.ESTIMATE_MODES), other)
        self.assertEqual(bl.ESTIMATE_MODES[:2], [3, 6])
        self.assertNotIn("differ", bl.estimate_note(amd, amd, "the baseline"))
        self.assertIsNone(bl.estimate_note(None, amd, "this machine"))


class PeerTest(unittest.TestCase):
    @staticmethod
    def peer(median):
        return {"program": "llvmpipe", "renderer": "llvmpipe", "threads": 15,
                "modes": [{"name": "flat", "matches": [0, 9], "ms": {"median": median}}]}

    def test_each_round_gives_its_own_ratio_beside_the_pooled_one(self):
        # Ours 1.0 ms every round; the peer 2.0, 4.0 and 2.5 ms: ratios 0.50, 0.25 and 0.40.
        rounds = [({"avx": fx.result("avx", {0: [1.0] * 5})}, self.peer(p)) for p in (2.0, 4.0, 2.5)]
        results = {"avx": fx.result("avx", {0: [1.0] * 5})}
        row = bl.peer_rows(results, self.peer(2.5), rounds)[0]
        self.assertEqual(row["spread"]["avx"][:2], (0.25, 0.5))
        self.assertEqual(row["spread"]["avx"][2], 3)
        self.assertIn("= 0.40 [0.25..0.50]", bl.peer_table(results, self.peer(2.5), rounds))

    def test_peer_runs_pool_their_frames(self):
        runs = [self.peer(1.0), self.peer(3.0), self.peer(2.0)]
        for k, r in enumerate(runs):
            r["modes"][0]["samples_ms"] = [float(k + 1)] * 4
        pooled = bl.pool_peer(runs)
        self.assertEqual(pooled["modes"][0]["samples_ms"], [1.0] * 4 + [2.0] * 4 + [3.0] * 4)
        self.assertEqual(pooled["modes"][0]["ms"]["median"], 2.0)
        self.assertEqual(pooled["repeats"], 3)

    def test_one_run_shows_no_bracket(self):
        results = {"avx": fx.result("avx", {0: [1.0] * 5})}
        table = bl.peer_table(results, self.peer(2.0))
        self.assertIn("= 0.50 |", table)
        self.assertNotIn("[", table)


class RunBenchTest(unittest.TestCase):
    FAKE = ("#!/usr/bin/python3\nimport json, os, sys\n"
            "json.dump({'cpus': len(os.sched_getaffinity(0))}, open(sys.argv[sys.argv.index('--json') + 1], 'w'))\n")

    def test_the_peer_gets_every_processor_when_the_caller_is_pinned(self):
        saved = os.sched_getaffinity(0)
        # Every processor the system lets a process ask for: more than this one's own where the
        # test itself runs pinned (taskset ctest).
        try:
            os.sched_setaffinity(0, range(os.cpu_count() or 1))
            everything = len(os.sched_getaffinity(0))
        finally:
            os.sched_setaffinity(0, saved)
        if everything < 2:
            self.skipTest("this process may use one processor only")
        with tempfile.TemporaryDirectory() as d:
            program = os.path.join(d, "fake-bench")
            with open(program, "w") as f:
                f.write(self.FAKE)
            os.chmod(program, 0o755)
            os.sched_setaffinity(0, {min(saved)})
            try:
                pinned = bl.run_bench(program, "model.3ds", [], os.path.join(d, "pinned.json"))
                free = bl.run_bench(program, "model.3ds", [], os.path.join(d, "free.json"), all_processors=True)
            finally:
                os.sched_setaffinity(0, saved)
        self.assertEqual(pinned["cpus"], 1)
        self.assertEqual(free["cpus"], everything)


class StabilityTest(unittest.TestCase):
    def test_a_reason_marks_its_modes_or_the_whole_run(self):
        modes = {m: [1.0] * 32 for m in (0, 4, 8)}
        cases = [((), set()), ((("cpu_share", []),), {0, 4, 8}), ((("slow_frames", [4]),), {4}),
                 ((("spread", [0]), ("halves", [8])), {0, 8})]
        for reasons, marked in cases:
            with self.subTest(reasons=reasons):
                self.assertEqual(bl.unstable_modes(fx.result("avx", modes, reasons=reasons)), marked)

    def test_rounds_that_differ_mark_the_mode_and_the_time_table(self):
        # Two rounds of mode 0 at 1.00 and 1.10 ms (10 %, over the 5 % limit); mode 1 at 1.00 and 1.01.
        runs = [fx.result("avx", {0: [level] * 32, 1: [1.0 + k * 0.01] * 32}) for k, level in enumerate((1.0, 1.1))]
        pooled = bl.pool(runs)
        self.assertAlmostEqual(bl.round_spread(bl.mode_entry(pooled, 0)), 0.10)
        self.assertEqual(bl.unstable_modes(pooled), {0})
        table = bl.time_table({"avx": pooled})
        self.assertIn("| 0 | flat | 1.050 (1.000-1.100) ! |", table)
        self.assertIn("1.000..1.100, 10.0 % ! |", table)
        self.assertIn("the rounds' medians differ by more than 5 % in mode 0 (10 %, rounds 1.000, 1.100 ms)", bl.warning_text({"avx": pooled}))

    def test_a_pooled_run_keeps_each_rounds_reasons(self):
        runs = [fx.result("avx", {0: [1.0] * 32}), fx.result("avx", {0: [1.0] * 32}, reasons=[("load", [])])]
        pooled = bl.pool(runs)
        self.assertTrue(pooled["stability"]["unstable"])
        self.assertEqual([(r["key"], r["round"]) for r in pooled["stability"]["reasons"]], [("load", 2)])
        self.assertIn("facetlab-avx (round 2): load reason; load advice", bl.warning_text({"avx": pooled}))
        self.assertEqual(bl.warning_text({"avx": runs[0]}), "")

    def test_programs_are_ranked_only_where_told_apart(self):
        def rounds(seed, medians):
            return bl.pool([fx.result("x", {0: fx.noisy_samples(seed + k, m)}) for k, m in enumerate(medians)])
        results = {"avx": rounds(1, [0.70, 0.70, 0.70]), "sse41": rounds(11, [0.70, 0.70, 0.70]),
                   "sse2": rounds(21, [1.40, 1.40, 1.40])}
        first, rest = bl.ranking(results, 0).split(" ~ ")
        self.assertIn(first, ("avx", "sse41"))
        self.assertRegex(rest, "^(avx|sse41) < sse2$")
        # Rounds that disagree tell nothing apart, nor does a single run, however far apart.
        results["sse2"] = rounds(21, [1.40, 0.50, 1.40])
        self.assertNotIn("<", bl.ranking(results, 0))
        single = {v: fx.result(v, {0: fx.noisy_samples(k, m)}) for k, (v, m) in enumerate((("avx", 0.7), ("sse2", 1.4)))}
        self.assertEqual(bl.ranking(single, 0), "avx ~ sse2")

    def test_the_round_that_departs_from_the_others_is_named(self):
        pooled = bl.pool([fx.result("avx", {0: [m] * 32}) for m in (1.170, 1.764, 1.172)])
        self.assertIn("round 2: 1.764 ms against 1.170, 1.172", bl.warning_text({"avx": pooled}))

    def test_covered_pixels_have_one_column_per_rotation_form(self):
        results = {v: fx.result(v, {0: [1.0] * 4}) for v in bl.PROGRAM_NAMES}
        results["sse2"]["modes"][0]["covered_pixels"] = 12345.0
        # One column per rotation form, named by its best program.
        best_a = next(v for v in bl.PROGRAM_NAMES if bl.ROTATION_FORMS[v] == "A")
        self.assertEqual(bl.covered_columns(results), [("A", best_a), ("B", "sse2")])
        self.assertIn("| 0 | flat | 90000 | 12345 |", bl.time_table(results))


class PoolTest(unittest.TestCase):
    def test_repeats_concatenate_samples_and_take_median_stages(self):
        runs = [fx.result("avx", {0: [float(k + 1)] * 3}) for k in range(3)]
        pooled = bl.pool(runs)
        m = pooled["modes"][0]
        self.assertEqual(m["samples_ms"], [1.0] * 3 + [2.0] * 3 + [3.0] * 3)
        self.assertEqual(m["ms"]["median"], 2.0)
        self.assertEqual(m["ms"]["min"], 1.0)
        self.assertEqual(m["ms"]["max"], 3.0)
        self.assertAlmostEqual(m["stages_ms"]["spans"], 2.0 * fx.STAGE_SHARES["spans"])
        self.assertEqual(pooled["repeats"], 3)
        self.assertEqual(pooled["frames"], 256)


def two_techniques(program, medians):
    """A run of MEDIANS {(mode, technique): ms}, each mode by each technique in turn."""
    r = fx.result(program, {0: [1.0]})
    r["modes"] = [dict(fx.mode_entry(mode, [ms] * 3), technique=t) for (mode, t), ms in medians.items()]
    r["techniques"] = list(dict.fromkeys(t for _, t in medians))
    return r


class TechniqueTest(unittest.TestCase):
    # The build's first two techniques: a run that names none was drawn by the first.
    FIRST, OTHER = bl.TECHNIQUE_NAMES[:2]

    def run_of(self, program, scale=1.0):
        return two_techniques(program, {(0, self.FIRST): 1.0 * scale, (0, self.OTHER): 0.8 * scale,
                                        (2, self.FIRST): 2.0 * scale, (2, self.OTHER): 3.0 * scale})

    def test_each_technique_pools_its_own_rounds(self):
        pooled = bl.pool([self.run_of("avx"), self.run_of("avx", 2.0)])
        self.assertEqual(bl.modes_of({"avx": pooled}), [0, 2])
        self.assertEqual(bl.mode_entry(pooled, 2)["round_medians"], [2.0, 4.0])
        self.assertEqual(bl.mode_entry(pooled, 2, self.OTHER)["round_medians"], [3.0, 6.0])

    def test_a_run_without_techniques_is_the_first_techniques(self):
        old = fx.result("avx", {0: [1.0] * 3})
        self.assertIs(bl.mode_entry(old, 0, self.FIRST), old["modes"][0])
        self.assertIsNone(bl.mode_entry(old, 0, self.OTHER))
        # Against a baseline without techniques, only the first technique's rows are compared.
        rows = bl.baseline_rows({"avx": old}, {"avx": self.run_of("avx")})
        self.assertEqual([(r["mode"], r["technique"]) for r in rows], [(0, self.FIRST)])

    def test_the_technique_table_gives_each_techniques_ratio_to_the_first(self):
        text = bl.technique_table({"avx": self.run_of("avx")})
        self.assertIn("| 0 flat | facetlab-avx | 1.000 (0.250 + 0.400) | 0.800 (0.200 + 0.320) | 0.80 |", text)
        self.assertIn("| 2 environment | facetlab-avx | 2.000 (0.500 + 0.800) | 3.000 (0.750 + 1.200) | 1.50 |", text)

    def test_the_peer_is_compared_with_every_technique(self):
        peer = {"program": "llvmpipe", "modes": [{"name": "flat", "matches": [0], "ms": {"median": 2.0}}]}
        text = bl.peer_table({"avx": self.run_of("avx")}, peer)
        self.assertIn("| facetlab-avx ratio | facetlab-avx %s ratio |" % self.OTHER, text)
        self.assertIn("| 0 | flat | flat | 2.000 | 1.000 / 2.000 = 0.50 | 0.800 / 2.000 = 0.40 |", text)


if __name__ == "__main__":
    unittest.main()
