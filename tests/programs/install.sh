#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR, then the installed launcher, a headless frame, the
# bench, bench/compare and bench/compare --from run from the installed paths with the build and
# source trees hidden (empty directories mounted over them in a private mount namespace). No
# installed file names either tree; the manual page, the desktop entry and the bash completion
# are checked where they are installed.
source "$(dirname "$0")/lib.bash"
# The installed tools must find everything from their own place, not from the build that the
# other tests name.
unset FACETLAB_BUILD
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
DEST="$WORK/dest"
P="$DEST/usr"
DESTDIR="$DEST" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install ended with $?"; finish; }

installed=(bin/facetlab bin/facetlab-make3ds share/facetlab/torusknot.3ds
  share/facetlab/bench/compare share/facetlab/bench/scale share/facetlab/bench/report share/facetlab/bench/contention
  share/facetlab/bench/benchlib.py share/facetlab/bench/installed.json
  share/man/man1/facetlab.1.gz share/applications/facetlab.desktop
  share/icons/hicolor/scalable/apps/facetlab.svg share/bash-completion/completions/facetlab
  share/doc/facetlab/copyright share/doc/facetlab/changelog.gz share/doc/facetlab/README.md)
for v in "${PROGRAMS[@]}"; do
  installed+=("bin/facetlab-$v" "share/man/man1/facetlab-$v.1.gz" "share/bash-completion/completions/facetlab-$v")
done
for f in "${installed[@]}"; do [ -e "$P/$f" ] || fail "not installed: $f"; done
for f in bin/facetlab bin/facetlab-sse2 share/facetlab/bench/compare; do
  [ -x "$P/$f" ] || fail "not executable: $f"
done
[ -z "$(find "$DEST" -type l -lname '/*')" ] || fail "absolute links: $(find "$DEST" -type l -lname '/*')"

# Nothing installed names the build or the source tree: the programs (strings), the scripts and
# data, the compressed pages, and the programs' library search paths.
for tree in "$BUILD" "$SOURCE"; do
  hits=$(grep -rlF -- "$tree" "$DEST" || true)
  [ -z "$hits" ] || fail "installed files name $tree: $hits"
  for gz in "$P"/share/man/man1/facetlab.1.gz "$P"/share/doc/facetlab/changelog.gz; do
    ! zcat "$gz" | grep -qF -- "$tree" || fail "$gz names $tree"
  done
done
for v in "${PROGRAMS[@]}"; do
  ! readelf -d "$P/bin/facetlab-$v" | grep -qiE 'rpath|runpath' || fail "facetlab-$v has a library search path"
  ! ldd "$P/bin/facetlab-$v" | grep -q "not found" || fail "facetlab-$v: a library is not found"
done

# What the installed launcher's program must draw: the image of the build's program of the same
# name (the programs' paths differ, and so may a pixel), made before the trees are hidden.
chosen=$("$P/bin/facetlab" --version | head -1 | cut -d' ' -f1)
[ -x "$BUILD/$chosen" ] || fail "the installed launcher runs '$chosen', which the build has not made"
"$BUILD/$chosen" --headless "$SAMPLE" --mode 4 --step 40 --frame-out "$WORK/reference.frame"
version=$("$BUILD/facetlab-sse2" --version | head -1 | cut -d' ' -f2)
# The options that --help lists for --headless and for --bench, for the completion's lists.
"$BUILD/facetlab-sse2" --help >"$WORK/help.txt"
help_options() { # the header line's first word
  awk -v head="$1" '$1 == head { on = 1; next } on && /^$/ { exit } on && $1 ~ /^--/ { print $1 }' \
    "$WORK/help.txt" | sort
}
help_options --headless >"$WORK/headless.options"
help_options --bench >"$WORK/bench.options"

cat >"$WORK/installed-run.sh" <<'SCRIPT'
set -uo pipefail
P=$1 WORK=$2 version=$3 chosen=$4 hidden=$5
cd "$WORK"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -z "$hidden" ] || [ ! -e "$hidden/$chosen" ] || fail "the build's programs are still visible in $hidden"
export PATH="$P/bin:/usr/bin:/bin"
sample="$P/share/facetlab/torusknot.3ds"

facetlab --version >version.txt 2>&1 || fail "facetlab --version ended with $?: $(head -2 version.txt)"
grep -qE "^facetlab-[a-z0-9]+ $version\$" version.txt ||
  fail "facetlab --version: $(head -1 version.txt)"
# Started through symbolic links (one in a directory of its own, relative), it finds its programs.
mkdir -p links/bin
ln -s "$P/bin/facetlab" links/fl
ln -s ../fl links/bin/facetlab
for link in links/fl links/bin/facetlab; do
  "$link" --version >link.txt 2>&1 || fail "$link --version ended with $?: $(head -2 link.txt)"
  grep -qE "^facetlab-[a-z0-9]+ $version\$" link.txt || fail "$link --version: $(head -1 link.txt)"
done
# Without its table it says what an installed copy needs.
mv "$P/share/facetlab/programs.tsv" programs.tsv.away
status=0
facetlab --version >missing.txt 2>&1 || status=$?
mv programs.tsv.away "$P/share/facetlab/programs.tsv"
[ "$status" = 1 ] && grep -q "this installation of facetlab is incomplete: install it again" missing.txt ||
  fail "the installed launcher without its table: status $status: $(cat missing.txt)"
facetlab --headless "$sample" --mode 4 --step 40 --frame-out installed.frame --png installed.png ||
  fail "the installed headless frame ended with $?"
cmp -s installed.frame reference.frame || fail "the installed program draws another image than the build's $chosen"
head -c 8 installed.png | od -An -tx1 | grep -q '89 50 4e 47' || fail "the installed --png wrote no PNG"
facetlab --bench "$sample" --modes 0,9 --frames 3 --json bench.json >bench.txt 2>&1 ||
  fail "the installed bench ended with $?: $(head -3 bench.txt)"

# The bench tools find the installed programs and the sample by themselves.
compare="$P/share/facetlab/bench/compare"
"$compare" --frames 3 --modes 0 --out run >compare.txt 2>&1 ||
  fail "bench/compare ended with $?: $(tail -3 compare.txt)"
[ -s run/bench-sse2.json ] || fail "bench/compare wrote no run/bench-sse2.json: $(tail -3 compare.txt)"
"$compare" --from run --out again >from.txt 2>&1 || fail "bench/compare --from ended with $?: $(tail -3 from.txt)"
[ -s again/compare.md ] || fail "bench/compare --from wrote no compare.md"
grep -q "torusknot" again/compare.md || fail "compare.md does not name the sample model"

# The manual page renders without warnings and lists the options.
if command -v groff >/dev/null; then
  zcat "$P/share/man/man1/facetlab.1.gz" | groff -man -Tutf8 -ww -z 2>groff.txt
  [ ! -s groff.txt ] || fail "groff warns on facetlab.1: $(head -3 groff.txt)"
  zcat "$P/share/man/man1/facetlab.1.gz" | groff -man -Tutf8 2>/dev/null | col -b >page.txt
  for option in --headless --bench --mode --png --modes --json; do
    grep -qe "$option" page.txt || fail "facetlab(1) does not describe $option"
  done
  # Its sections: the synopsis a line per use, the window's caption and keys, each mode a line of
  # its own, and every program on Windows too.
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' page.txt >synopsis.txt
  for use in "facetlab \[--technique NAME\] \[MODEL\]" "facetlab --headless MODEL" "facetlab --bench MODEL" "facetlab --list-modes"; do
    grep -qE "^ +$use" synopsis.txt || fail "facetlab(1)'s synopsis has no line of its own for '$use': $(cat synopsis.txt)"
  done
  grep -q '"Lumenforge"' page.txt || fail "facetlab(1) does not name the window's caption"
  for key in Space "keypad + and -" Tab F1 T Escape; do
    grep -q "^ *$key\( \|\$\)" page.txt || fail "facetlab(1) does not name the key $key"
  done
  "$P/bin/facetlab-sse2" --list-modes | while IFS=$'\t' read -r number name _; do
    grep -qE "^ +$number +$name\$" page.txt || echo "mode $number ($name) has no line of its own"
  done >modes.txt
  [ ! -s modes.txt ] || fail "facetlab(1): $(cat modes.txt)"
  ! grep -q "not on Windows" page.txt || fail "facetlab(1) says a program is not built for Windows"
else
  echo "SKIP: the manual page's rendering: groff is not installed"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$P/share/applications/facetlab.desktop" >desktop.txt 2>&1 ||
    fail "desktop-file-validate: $(head -3 desktop.txt)"
fi

# The completion: options per form, each once, modes, and .3ds files for MODEL.
if [ -r /usr/share/bash-completion/bash_completion ]; then
  mkdir files && touch files/a.3ds files/b.txt
  complete_line() { # words...; prints the completions of the last word, sorted
    (cd files && bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _facetlab "$1" "${!#}" "${COMP_WORDS[COMP_CWORD-1]}"; [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort' \
      _ "$P/share/bash-completion/completions/facetlab" "$@")
  }
  complete_line facetlab-avx --headless a.3ds -- | grep -v '^--$' >headless.completed
  diff headless.options headless.completed >/dev/null ||
    fail "the completion's --headless options are not --help's: $(diff headless.options headless.completed | tr '\n' ' ')"
  complete_line facetlab --bench a.3ds -- | grep -v '^--$' >bench.completed
  diff bench.options bench.completed >/dev/null ||
    fail "the completion's --bench options are not --help's: $(diff bench.options bench.completed | tr '\n' ' ')"
  # The modes as the installed program lists them, in the order sort gives the completions.
  all_modes=$("$P/bin/facetlab-avx" --list-modes | cut -f1 | sort | tr '\n' ' ')
  rest_modes=$("$P/bin/facetlab-avx" --list-modes | cut -f1 | grep -vx '0\|3' | sed 's/^/0,3,/' | sort | tr '\n' ' ')
  [ "$(complete_line facetlab --headless a.3ds --mode '' | tr '\n' ' ')" = "$all_modes" ] ||
    fail "--mode does not complete to the modes: $(complete_line facetlab --headless a.3ds --mode '' | tr '\n' ' ')"
  [ "$(complete_line facetlab --bench --modes 0,3, | tr '\n' ' ')" = "$rest_modes" ] ||
    fail "--modes 0,3, does not complete to the modes left: $(complete_line facetlab --bench --modes 0,3, | tr '\n' ' ')"
  # The techniques as the installed program lists them, and all of them in the bench.
  techniques=$("$P/bin/facetlab-avx" --list-modes --json | sed -n 's/^ "techniques": \[\(.*\)\],.*/\1/p' | tr -d '",')
  [ -n "$techniques" ] || fail "--list-modes --json names no technique"
  [ "$(complete_line facetlab --headless a.3ds --technique '' | tr '\n' ' ')" = "$(printf '%s\n' $techniques | sort | tr '\n' ' ')" ] ||
    fail "--technique does not complete to the techniques: $(complete_line facetlab --headless a.3ds --technique '' | tr '\n' ' ')"
  [ "$(complete_line facetlab --bench a.3ds --technique '' | tr '\n' ' ')" = "$(printf '%s\n' all $techniques | sort | tr '\n' ' ')" ] ||
    fail "--bench --technique does not complete to the techniques and all"
  [ "$(complete_line facetlab --headless --mo | tr '\n' ' ')" = "--mode " ] || fail "--mo does not complete to --mode"
  [ "$(complete_line facetlab --headless --mode 1 --mo | tr '\n' ' ')" = "" ] || fail "--mode is offered twice"
  [ "$(complete_line facetlab-sse2 '' | tr '\n' ' ')" = "a.3ds " ] || fail "MODEL does not complete to the .3ds file"
  [ "$(complete_line facetlab --he | tr '\n' ' ')" = "--headless --help " ] || fail "--he does not complete to the forms"
else
  echo "SKIP: the bash completion: bash-completion is not installed"
fi
exit $((failures != 0))
SCRIPT

# Hidden trees need a mount namespace (root, or unprivileged user namespaces); without one the
# run still uses only installed paths, and the grep above stands for the hiding.
# The manual page of a prefix outside ASCII names it as it is.
odd="$WORK/p r/é x"
cmake --install "$BUILD" --prefix "$odd" >"$WORK/install-odd.log" 2>&1 ||
  { cat "$WORK/install-odd.log"; fail "cmake --install --prefix '$odd' ended with $?"; }
zcat "$odd/share/man/man1/facetlab.1.gz" | grep -qxF ".I $odd/share/facetlab/torusknot.3ds" ||
  fail "facetlab(1) of the prefix '$odd' names: $(zcat "$odd/share/man/man1/facetlab.1.gz" | grep -m1 'torusknot.3ds$')"

hide='mount -t tmpfs facetlab-hidden "$1" && mount -t tmpfs facetlab-hidden "$2" && shift 2 && exec bash "$@"'
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private bash -c "$hide" _ "$BUILD" "$SOURCE" \
    "$WORK/installed-run.sh" "$P" "$WORK" "$version" "$chosen" "$BUILD" || fail "the run from the installed paths failed"
else
  echo "NOTE: no private mount namespace here: the build and source trees stay visible"
  bash "$WORK/installed-run.sh" "$P" "$WORK" "$version" "$chosen" "" || fail "the run from the installed paths failed"
fi
finish
