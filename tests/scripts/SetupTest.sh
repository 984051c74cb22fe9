#!/usr/bin/env bash
# The set-up script against stand-ins for dpkg-query, id, sudo and apt-get on PATH: it asks the
# package database once, installs the test-only packages only for the tests, takes root rights
# only without a prompt (else it says what to do and fails), and QUILLORA_NO_SETUP skips it.
# Usage: SetupTest.sh PATH_TO_SETUP_SH
setup=$1
. "$(dirname "$0")/../scripts/ScriptTest.sh"

# Stand-ins: every package reported missing; each call logged.
mkdir -p "$work/bin"
stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'echo "dpkg-query" >>"$LOG"'
stub apt-get 'echo "apt-get $*" >>"$LOG"'
stub id 'echo "${FAKE_UID:-1000}"'
stub sudo 'if [ "${SUDO_WORKS:-}" = 1 ]; then [ "$1" = -n ] && shift; "$@"; else echo "sudo $*" >>"$LOG"; exit 1; fi'

run() {  # run NAME [ENV=VALUE...] -- ARGS: runs the script with a fresh log; code in $code
  export LOG="$work/$1.log"
  : >"$LOG"
  shift
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  env PATH="$work/bin:$PATH" "${vars[@]}" bash "$setup" "$@" >"$work/out" 2>"$work/err" </dev/null
  code=$?
}

# Without rights: one question to the database, a clear message, no apt-get, no prompt.
run norights -- --tests
[ "$code" = 1 ] || fail "no rights: exit $code, not 1"
[ "$(grep -c dpkg-query "$LOG")" = 1 ] || fail "the package database was asked $(grep -c dpkg-query "$LOG") times"
grep -q "apt-get" "$LOG" && fail "apt-get ran without rights"
grep -q "apt-get install --no-install-recommends" "$work/err" || fail "no word of what to install: $(cat "$work/err")"
grep -q "QUILLORA_NO_SETUP=1" "$work/err" || fail "no word of how to skip"

# With sudo that needs no password: the packages to build and run, the test-only ones for the
# tests alone.
run build SUDO_WORKS=1 --
[ "$code" = 0 ] || fail "with sudo: exit $code"
grep -q "^apt-get install .*libx11-dev" "$LOG" || fail "the build packages were not installed"
grep -q "^apt-get install .*xvfb" "$LOG" && fail "a test-only package was installed for building"
run tests SUDO_WORKS=1 -- --tests
grep -q "^apt-get install .*xvfb" "$LOG" || fail "the test packages were not installed for the tests"

# As root, no sudo at all.
run root FAKE_UID=0 --
grep -q "^sudo" "$LOG" && fail "sudo was asked as root"
grep -q "^apt-get install" "$LOG" || fail "root did not install"

# Skipped on request.
run skipped QUILLORA_NO_SETUP=1 -- --tests
[ "$code" = 0 ] && [ ! -s "$LOG" ] || fail "QUILLORA_NO_SETUP=1 still ran"

[ "$failures" = 0 ]
