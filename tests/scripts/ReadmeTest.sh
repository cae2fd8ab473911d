#!/usr/bin/env bash
# README.md names only things that exist: the scripts it tells a newcomer to
# run, the benchmark programs, the ctest labels of its examples; and it keeps
# the two sections that say what the editor does and does not do yet.
#
#   ReadmeTest.sh <source folder>
set -euo pipefail
root=$1
readme="$root/README.md"
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

for heading in "## What works today" "## Not available yet"; do
  grep -qx "$heading" "$readme" || fail "no section '$heading'"
done
# The list of what is missing has entries.
sed -n '/^## Not available yet$/,/^## /p' "$readme" | grep -q '^- ' || fail "'Not available yet' lists nothing"

for script in $(grep -o 'scripts/[a-z-]*' "$readme" | sort -u); do
  [ -x "$root/$script" ] || fail "$script is named but is not an executable script"
done
[ -x "$root/.ci/run" ] && grep -q 'scripts/test' "$root/.ci/run" || fail ".ci/run does not call scripts/test"

for program in $(grep -o 'bench_[a-z_]*' "$readme" | sort -u); do
  grep -q -e "vomira_bench(${program#bench_} " -e "add_executable(${program} " "$root/bench/CMakeLists.txt" ||
    fail "no benchmark program $program"
done

labels=$(grep -ho 'LABELS [^)]*' "$root"/tests/*/CMakeLists.txt "$root/cmake/Vomira.cmake" | tr ' ;"' '\n\n\n' | sort -u)
for label in $(grep -oE 'scripts/test -L[E]? [a-z]+' "$readme" | awk '{print $3}' | sort -u); do
  grep -qx "$label" <<<"$labels" || fail "no tests labelled $label"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "README checks passed"
