"""Unit tests of bench/report's images: the marked pixel differences and the depth differences."""
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

import matplotlib.image
import numpy as np

import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("report", os.path.join(HERE, "..", "..", "bench", "report"))
_spec = importlib.util.spec_from_loader("report", _loader)
report = importlib.util.module_from_spec(_spec)
_loader.exec_module(report)

H, W = 450, 800


def decoded(png):
    return np.round(matplotlib.image.imread(io.BytesIO(png))[:, :, :3] * 255).astype(int)


class ImagesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, array):
        path = os.path.join(self.dir.name, name)
        array.tofile(path)
        return path

    def test_colour_buffer_bytes_are_blue_green_red_alpha(self):
        raw = np.zeros((H, W, 4), np.uint8)
        raw[5, 7] = (1, 2, 3, 255)
        self.assertEqual(list(report.frame_rgb(self.write("f", raw))[5, 7]), [3, 2, 1])

    def test_exactly_the_differing_pixels_are_marked(self):
        a = np.full((H, W, 4), 40, np.uint8)
        b = a.copy()
        changed = [(0, 0, 0), (449, 799, 2), (200, 300, 3)]  # blue, red and alpha bytes
        for y, x, byte in changed:
            b[y, x, byte] += 1
        count, png = report.difference_image({"frame": self.write("a", a)}, {"frame": self.write("b", b)})
        self.assertEqual(count, 3)
        marked = np.argwhere((decoded(png) == (255, 0, 200)).all(axis=2))
        self.assertEqual(sorted(map(tuple, marked)), sorted((y, x) for y, x, _ in changed))

    def test_depths_differing_in_their_last_bits_are_counted_in_units_in_the_last_place(self):
        a = np.full((H, W), 3.0e38, "<f4")  # the clear value, in the corner
        a[100:200, 100:300] = np.linspace(10.0, 20.0, 200, dtype="<f4")
        b = a.copy()
        b[150, 150] = np.nextafter(np.nextafter(a[150, 150], np.float32(99)), np.float32(99))
        b[160, 250] = np.nextafter(a[160, 250], np.float32(0))
        count, ulps, largest, png = report.depth_difference_image({"depth": self.write("a", a)},
                                                                  {"depth": self.write("b", b)})
        self.assertEqual((count, ulps), (2, 2))
        self.assertAlmostEqual(largest, float(b[150, 150]) - float(a[150, 150]))
        rgb = decoded(png)
        red = np.argwhere((rgb[:, :, 0] > 0) & (rgb[:, :, 1] == 0) & (rgb[:, :, 2] == 0))
        self.assertEqual(sorted(map(tuple, red)), [(150, 150), (160, 250)])
        # Red, brighter for more: two units full red, one unit darker.
        self.assertEqual(tuple(rgb[150, 150]), (255, 0, 0))
        self.assertLess(rgb[160, 250, 0], 255)


class ReferenceTest(unittest.TestCase):
    def test_each_program_is_compared_with_one_of_its_own_rotation_form(self):
        cases = [(["avx", "sse41", "sse3", "sse2"], {"avx": None, "sse41": "avx", "sse3": "avx", "sse2": None}),
                 (["sse3", "sse2"], {"sse3": None, "sse2": None}),
                 (["sse41", "sse3"], {"sse41": None, "sse3": "sse41"})]
        for variants, expected in cases:
            with self.subTest(variants=variants):
                self.assertEqual(report.references(variants), expected)

    def test_sse2_is_said_to_have_no_program_of_its_form(self):
        images = {v: {m: {"png": os.devnull, "frame": os.devnull} for m in range(10)} for v in ("sse2",)}
        self.assertIn("facetlab-sse2: no other program turns the model by its rotation form",
                      report.images_section(images, 40))


class IdenticalFramesTest(unittest.TestCase):
    def test_programs_with_the_same_frame_share_one_image(self):
        with tempfile.TemporaryDirectory() as d:
            frames = {}
            for v, content in (("avx", b"a"), ("sse41", b"a"), ("sse3", b"b"), ("sse2", b"a")):
                frames[v] = os.path.join(d, v)
                with open(frames[v], "wb") as f:
                    f.write(content)
            self.assertEqual(report.identical_groups(["avx", "sse41", "sse3", "sse2"], frames.get),
                             [["avx", "sse41", "sse2"], ["sse3"]])


class BannerTest(unittest.TestCase):
    def test_a_warning_of_any_run_shows_the_banner_and_a_quiet_run_none(self):
        import fixtures as fx
        quiet = {"avx": fx.result("avx", {0: [1.0] * 32})}
        self.assertEqual(report.banner(quiet, None), "")
        busy = {"avx": fx.result("avx", {0: [1.0] * 32}, reasons=[("cpu_share", [])])}
        text = report.banner(busy, None)
        self.assertIn('id="unstable-banner"', text)
        self.assertIn("<b>facetlab-avx</b>: cpu_share", text)
        self.assertIn("facetlab-avx: cpu_share reason; cpu_share advice", text)
        self.assertIn("<b>the scaling sweep</b>: 3 of 9", report.banner(quiet, "3 of 9 points"))


class MachineTest(unittest.TestCase):
    def test_results_of_another_estimate_family_are_named_beside_this_machines(self):
        import fixtures as fx
        here = report.bl.LOCAL_ESTIMATE[0]
        elsewhere = "0123456789abcdef"
        results = {"avx": dict(fx.result("avx", {0: [1.0] * 32}), machine={"reciprocal_estimate": elsewhere})}
        facts = dict(report.machine_facts(results, os.environ.get("FACETLAB_BUILD") or report.bl.default_build()))
        self.assertIn(elsewhere, facts["reciprocal estimate"])
        if here:
            self.assertIn(here, facts["reciprocal estimate"])


if __name__ == "__main__":
    unittest.main()
