#!/usr/bin/env bash
# scripts/run and scripts/setup, run from a scratch checkout that holds copies
# of the real scripts. The package, build and locale commands are stubs that
# record each call (dpkg-query passes through to the real one, so the package
# list is checked against this machine), and the editor is a stub that
# records its arguments.
#
#   RunScriptTest.sh <source folder> <built editor>
set -euo pipefail
source_root=$1
real_editor=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
calls="$scratch/calls"
stubs="$scratch/stubs"
mkdir -p "$stubs"
failures=0
current=

fail() {
  echo "FAILED: $current: $*" >&2
  failures=$((failures + 1))
}

# A stub records one line per call in $CALLS: its file name and its
# arguments, each in brackets.
cat >"$scratch/record" <<'END'
{ printf '%s' "$(basename "$0")"; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >>"$CALLS"
END
write_stub() { # path [body...]
  local path=$1
  shift
  { echo '#!/usr/bin/env bash'; cat "$scratch/record"; printf '%s\n' "$@"; } >"$path"
  chmod +x "$path"
}

for name in apt-get cmake locale-gen; do write_stub "$stubs/$name"; done
write_stub "$stubs/sudo" 'exec "$@"'
# A package named in HIDDEN_PACKAGE is left out of the question, so the real
# dpkg-query answers as for one that was never installed.
write_stub "$stubs/dpkg-query" \
  'args=()' \
  'for a in "$@"; do [ "$a" = "${HIDDEN_PACKAGE:-}" ] || args+=("$a"); done' \
  "exec '$(command -v dpkg-query)' \"\${args[@]}\""
# de_DE.UTF-8 counts as generated.
printf '#!/usr/bin/env bash\necho de_DE.utf8\n' >"$stubs/locale"
chmod +x "$stubs/locale"

# A fresh scratch checkout: the scripts under test and a stub editor in
# build/bin. With "configured", build/ already holds a CMake cache.
new_checkout() {
  current=$1
  checkout="$scratch/$1"
  mkdir -p "$checkout/scripts" "$checkout/build/bin"
  cp "$source_root/scripts/run" "$source_root/scripts/setup" "$source_root/scripts/build-env" "$checkout/scripts/"
  write_stub "$checkout/build/bin/vomira2"
  if [ "${2:-}" = configured ]; then touch "$checkout/build/CMakeCache.txt"; fi
  : >"$calls"
}

# Runs scripts/run of the checkout with the stubs first on PATH and DISPLAY
# set; before the arguments, NAME=value words set more variables and
# "-u NAME" removes one (DISPLAY too).
run_script() {
  local environment=(CALLS="$calls" PATH="$stubs:$PATH") unset=() display=:0
  while [ $# -gt 0 ]; do
    case $1 in
      -u) unset+=(-u "$2"); [ "$2" != DISPLAY ] || display=; shift 2 ;;
      *=*) environment+=("$1"); shift ;;
      *) break ;;
    esac
  done
  [ -z "$display" ] || environment+=(DISPLAY="$display")
  set +e
  env "${unset[@]}" "${environment[@]}" "$checkout/scripts/run" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
}

calls_of() { grep -c "^$1 " "$calls" || true; }
editor_call() { grep -E "^vomira2( |$)" "$calls" || true; }

# --- Nothing to do: one package query, no configure, one build step, then
# the editor with the arguments as given.
new_checkout up-to-date configured
run_script one.vop2 "two words"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/err")"
[ "$(calls_of dpkg-query)" -eq 1 ] || fail "dpkg-query ran $(calls_of dpkg-query) times"
[ "$(calls_of apt-get)" -eq 0 ] || fail "apt-get ran: $(grep '^apt-get' "$calls")"
[ "$(calls_of cmake)" -eq 1 ] || fail "cmake ran $(calls_of cmake) times: $(grep '^cmake' "$calls")"
grep -q "^cmake \[--build\] \[$checkout/build\] .*\[--target\] \[vomira2\]$" "$calls" || fail "no build step of the editor"
[ "$(tail -n 1 "$calls")" = "vomira2 [one.vop2] [two words]" ] || fail "last call: $(tail -n 1 "$calls")"

# --- No CMake cache yet: configure once, then build.
new_checkout fresh
run_script
[ "$status" -eq 0 ] || fail "exit status $status"
mapfile -t cmake_calls < <(grep '^cmake ' "$calls")
[ "${#cmake_calls[@]}" -eq 2 ] || fail "cmake ran ${#cmake_calls[@]} times"
[[ "${cmake_calls[0]:-}" == "cmake [-S] [$checkout] [-B] [$checkout/build] "* ]] || fail "first cmake call: ${cmake_calls[0]:-}"
[[ "${cmake_calls[1]:-}" == "cmake [--build] "* ]] || fail "second cmake call: ${cmake_calls[1]:-}"

# --- A package that is not installed: one update and one install of exactly
# that package.
new_checkout missing-package configured
run_script HIDDEN_PACKAGE=qt6-wayland
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(calls_of dpkg-query)" -eq 1 ] || fail "dpkg-query ran $(calls_of dpkg-query) times"
mapfile -t apt_calls < <(grep '^apt-get ' "$calls")
[ "${#apt_calls[@]}" -eq 2 ] || fail "apt-get ran ${#apt_calls[@]} times"
[[ "${apt_calls[0]:-}" == "apt-get [update]"* ]] || fail "first apt-get call: ${apt_calls[0]:-}"
[[ "${apt_calls[1]:-}" == "apt-get [install] "*"] [qt6-wayland]" && "${apt_calls[1]}" != *"-dev]"* ]] ||
  fail "install call: ${apt_calls[1]:-}"

# --- No display at all: one line, status 1, before any package query or
# build; the line is the editor's own.
new_checkout no-display configured
run_script -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM one.vop2
[ "$status" -eq 1 ] || fail "exit status $status"
[ ! -s "$calls" ] || fail "ran commands: $(cat "$calls")"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "standard error: $(cat "$scratch/err")"
set +e
editor_line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$real_editor" 2>&1 >/dev/null)
editor_status=$?
set -e
[ "$editor_status" -eq 1 ] || fail "the editor's exit status $editor_status"
[ "$(cat "$scratch/err")" = "$editor_line" ] || fail "script says '$(cat "$scratch/err")', editor '$editor_line'"

# --- A window system chosen without a display variable goes on.
new_checkout chosen-by-variable configured
run_script -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/err")"
[ "$(editor_call)" = "vomira2" ] || fail "editor call: $(editor_call)"
new_checkout chosen-by-argument configured
run_script -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -platform offscreen
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/err")"
[ "$(editor_call)" = "vomira2 [-platform] [offscreen]" ] || fail "editor call: $(editor_call)"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all scripts/run checks passed"
