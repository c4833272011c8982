# Shared set-up of the tests that start the Windows programs under Wine. Sourced after
# ../programs/lib.bash: $1 is the Windows build, $2 the sample model, $3 the Linux build.
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "SKIP: wine is not installed (tools/install-deps installs it)"
  exit 0
fi
# Absolute paths: the tests run in $WORK.
BUILD=$(cd "$BUILD" && pwd)
LINUX_BUILD=$(cd "$3" && pwd)
# The prefix lives in the build directory; tests/windows/wineprefix.sh makes it.
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
# Headless unless a test sets up its own display (the window test starts Xvfb).
unset DISPLAY WAYLAND_DISPLAY
# Neither Mono nor Gecko is needed, so Wine neither installs them nor asks to.
export WINEDLLOVERRIDES="mscoree,mshtml="
exe() { echo "$BUILD/facetlab-$1.exe"; }
# The programs are the table's (the Windows build's programs.tsv, read by lib.bash); those the
# processor cannot run are in PROGRAMS but not in RUNNABLE. Wine runs the programs' code on the
# processor itself, so the Linux programs' processor check tells which of them run here.
linux_program() { echo "$LINUX_BUILD/facetlab-$1"; }
# The comparisons need the Linux programs of the same source.
for v in "${PROGRAMS[@]}"; do
  [ -x "$(linux_program "$v")" ] ||
    { echo "FAIL: $(linux_program "$v") is missing: build the release preset first"; exit 1; }
done
# Relative names are the same file for Linux and Windows programs started in $WORK.
cp "$SAMPLE" "$WORK/model.3ds"
cd "$WORK"
