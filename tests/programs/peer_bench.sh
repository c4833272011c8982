#!/usr/bin/env bash
# facetlab-peer (llvmpipe through OSMesa) draws the sample model as facetlab does and writes its JSON.
source "$(dirname "$0")/lib.bash"
peer="$BUILD/facetlab-peer"
if [ ! -x "$peer" ]; then
  echo "SKIP: $peer is not built (no OSMesa found when configuring)"
  exit 0
fi

"$peer" --bench "$SAMPLE" --frames 3 --json "$WORK/peer.json" >"$WORK/out" || fail "peer bench exited with $?"
grep -q "llvmpipe" "$WORK/out" || fail "the peer's table does not name llvmpipe"
"$(program sse3)" --bench "$SAMPLE" --modes 0 --frames 1 --json "$WORK/own.json" >/dev/null \
  || fail "facetlab bench exited with $?"
"$(program "$BASELINE")" --list-modes --json >"$WORK/modes.json" || fail "--list-modes --json exited with $?"
/usr/bin/python3 - "$WORK/peer.json" "$WORK/own.json" "$WORK/modes.json" <<'PY' || fail "peer JSON is not of the documented shape"
import json, sys
r = json.load(open(sys.argv[1]))
own = json.load(open(sys.argv[2]))
listed = json.load(open(sys.argv[3]))["modes"]
assert r["program"] == "llvmpipe" and r["peer"] is True
assert "llvmpipe" in r["renderer"], r["renderer"]
assert r["threads"] >= 1
# The same start-up as facetlab: the same mesh.
assert (r["vertices"], r["faces"]) == (own["vertices"], own["faces"]), (r["vertices"], r["faces"])
assert r["frames"] == 3 and r["warmup_frames"] == 32
assert r["zoom"] == 225.0 and r["zoom_in"] == 0
# The peer's four modes, each matching the facetlab modes whose peer column names it.
names = ["flat", "Gouraud", "texture", "texture x light"]
expected = [(n, [m["mode"] for m in listed if m["peer"] == n]) for n in names]
assert [(m["name"], m["matches"]) for m in r["modes"]] == expected, r["modes"]
assert all(m["peer"] in names + [None] for m in listed), listed
for m in r["modes"]:
    ms = m["ms"]
    assert 0 < ms["min"] <= ms["q1"] <= ms["median"] <= ms["q3"] <= ms["max"], ms
    assert m["fps"] > 0
    assert len(m["samples_ms"]) == 3 and min(m["samples_ms"]) == ms["min"] and max(m["samples_ms"]) == ms["max"]
PY

# Zoomed in twice, two rasterizer threads, 40 frames: the last one is step 39. Its flat image has
# the silhouette of facetlab's mode 0 image of the same step and zoom (the colours differ: the
# peer's lighting does not follow the spin).
mkdir "$WORK/png"
"$peer" --bench "$SAMPLE" --frames 40 --zoom-in 2 --threads 2 --json "$WORK/zoomed.json" --png-dir "$WORK/png" \
  >/dev/null || fail "zoomed peer bench exited with $?"
/usr/bin/python3 - "$WORK/zoomed.json" <<'PY' || fail "zoomed peer JSON has the wrong zoom or thread count"
import json, struct, sys
r = json.load(open(sys.argv[1]))
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
assert r["threads"] == 2, r["threads"]
assert r["zoom_in"] == 2 and abs(r["zoom"] - f32(f32(f32(225.0) * f32(1.2)) * f32(1.2))) < 1e-4, r["zoom"]
PY
for name in flat gouraud texture texture-x-light; do
  [ -s "$WORK/png/peer-$name.png" ] || fail "no PNG of the $name mode"
done
"$(program sse3)" --headless "$SAMPLE" --mode 0 --step 39 --zoom-in 2 --frame-out "$WORK/own.raw" \
  || fail "facetlab headless exited with $?"
convert "$WORK/png/peer-flat.png" -depth 8 "rgb:$WORK/peer.rgb" || fail "cannot read the peer's flat PNG"
/usr/bin/python3 - "$WORK/peer.rgb" "$WORK/own.raw" <<'PY' || fail "the peer's flat image is not facetlab's silhouette"
import sys
peer = open(sys.argv[1], "rb").read()
own = open(sys.argv[2], "rb").read()
assert len(peer) == 800 * 450 * 3 and len(own) == 800 * 450 * 4
peer_mask = [any(peer[i * 3:i * 3 + 3]) for i in range(800 * 450)]
own_mask = [any(own[i * 4:i * 4 + 3]) for i in range(800 * 450)]
covered = sum(peer_mask)
assert covered > 0, "the peer's flat image is all background"
both = sum(a and b for a, b in zip(peer_mask, own_mask))
either = sum(a or b for a, b in zip(peer_mask, own_mask))
# Edge pixels may fall either way between the two rasterizers' fill rules.
assert both / either > 0.95, (covered, sum(own_mask), both, either)
PY

set +e
"$peer" --bench "$SAMPLE" --threads 0 >/dev/null 2>&1; [ $? = 2 ] || fail "--threads 0 was accepted"
"$peer" --bench "$SAMPLE" --frames 0 >/dev/null 2>&1; [ $? = 2 ] || fail "--frames 0 was accepted"
"$peer" --bench "$WORK/missing.3ds" >/dev/null 2>&1; [ $? = 2 ] || fail "a missing model did not exit with 2"
set -e
finish
