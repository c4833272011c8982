#!/usr/bin/env bash
# run-fuzz.sh TARGET SECONDS WORKDIR SEEDS REGRESSIONS DICT [LIBFUZZER OPTION...]
# Fuzzes TARGET for SECONDS from the seed directories (SEEDS may name several, separated by
# spaces) and the regression inputs. A crash, hang or sanitizer
# report fails the run and leaves the input in WORKDIR/artifacts; copy it to REGRESSIONS
# (and fix the cause) so that every later run replays it.
set -euo pipefail
target="$1" seconds="$2" work="$3" seeds="$4" regressions="$5" dict="$6"
shift 6
rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
for dir in $seeds; do cp "$dir"/* "$work/corpus"/; done
find "$regressions" -type f ! -name .keep -exec cp {} "$work/corpus"/ \;
exec "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  -dict="$dict" -artifact_prefix="$work/artifacts/" "$@" "$work/corpus"
