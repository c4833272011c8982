#!/usr/bin/env bash
# cpack builds the Debian package from the release build; lintian accepts it without errors, its
# dependencies are computed (dpkg-shlibdeps), and it holds every program, owned by root.
source "$(dirname "$0")/lib.bash"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: the Debian package: $tool is not installed (tools/install-deps installs it)"
    exit 0
  fi
done
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1 ||
  { tail -20 "$WORK/cpack.log"; fail "cpack ended with $?"; finish; }
deb=$(ls "$WORK"/facetlab_*.deb)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libpng16-16 libsdl2 python3; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library"
done
# What the bench tools import, recommended: their charts, the sweep's fit and the report's page.
recommends=$(dpkg-deb -f "$deb" Recommends)
for module in python3-matplotlib python3-numpy python3-scipy python3-markdown; do
  [[ $recommends == *"$module"* ]] || fail "Recommends does not name $module: $recommends"
done
dpkg-deb -c "$deb" >"$WORK/contents"
for v in "${VARIANTS[@]}"; do grep -q " ./usr/bin/facetlab-$v\$" "$WORK/contents" || fail "no /usr/bin/facetlab-$v"; done
for f in ./usr/bin/facetlab ./usr/share/facetlab/torusknot.3ds ./usr/share/facetlab/bench/contention \
  ./usr/share/man/man1/facetlab.1.gz \
  ./usr/share/doc/facetlab/copyright ./usr/share/doc/facetlab/changelog.gz; do
  grep -q " $f\$" "$WORK/contents" || fail "no $f"
done
! awk '{ print $2 }' "$WORK/contents" | grep -v '^root/root$' | grep -q . || fail "files not owned by root/root"
# lintian's errors fail the test; its warnings and notes are shown.
status=0
lintian --fail-on error --info "$deb" >"$WORK/lintian.txt" 2>&1 || status=$?
grep -E '^[EWIP]:' "$WORK/lintian.txt" || echo "lintian: no tags"
[ "$status" = 0 ] || fail "lintian found errors (status $status)"
finish
