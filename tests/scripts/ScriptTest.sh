# Sourced by the tests written as shell scripts: a scratch folder removed at the end ($work), and
# fail, which reports a failed check and counts it; the script ends with [ "$failures" = 0 ].
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
