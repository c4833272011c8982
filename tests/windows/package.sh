#!/usr/bin/env bash
# The Windows archive (cpack -G ZIP): one folder with the programs of the table, the sample model
# and a README.txt that names each of them and says how to run them (CRLF lines); a program
# started from the unpacked folder draws the Linux program's frame of the bundled model.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
command -v cpack >/dev/null || { echo "SKIP: cpack is not installed"; exit 0; }
cpack -G ZIP --config "$BUILD/CPackConfig.cmake" -B "$WORK/zip" >cpack.log 2>&1 ||
  { tail -20 cpack.log; fail "cpack ended with $?"; finish; }
zip=$(ls "$WORK"/zip/facetlab-*.zip)
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
top=$(basename "$zip" .zip)
python3 -m zipfile -l "$zip" | awk 'NR > 1 { print $1 }' | sort >listed
expected=("$top/README.txt" "$top/torusknot.3ds")
for v in "${PROGRAMS[@]}"; do expected+=("$top/facetlab-$v.exe"); done
printf '%s\n' "${expected[@]}" | sort >expected
diff expected listed >/dev/null || fail "the archive holds: $(tr '\n' ' ' <listed)"
python3 -m zipfile -e "$zip" unpacked
cmp -s unpacked/"$top"/torusknot.3ds model.3ds || fail "the archive's torusknot.3ds is not the sample model"
readme=unpacked/$top/README.txt
grep -q $'\r$' "$readme" && ! grep -q $'[^\r]$' "$readme" || fail "README.txt does not end every line with CRLF"
for v in "${PROGRAMS[@]}"; do grep -q "facetlab-$v.exe" "$readme" || fail "README.txt does not name facetlab-$v.exe"; done
(cd unpacked/"$top" && wine ./facetlab-sse2.exe --headless torusknot.3ds --mode 5 --step 60 --frame-out "$WORK/win.frame") ||
  fail "facetlab-sse2.exe from the unpacked archive ended with $?"
"$(linux_program sse2)" --headless model.3ds --mode 5 --step 60 --frame-out linux.frame
cmp -s win.frame linux.frame || fail "the unpacked program's frame is not the Linux program's"
finish
