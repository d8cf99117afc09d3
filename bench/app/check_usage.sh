#!/usr/bin/env bash
# bench_app asked for its usage, or given what it does not know, prints the usage and
# starts nothing: no benchmark runs and no folder appears where it was called.
#
#   check_usage.sh BENCH_APP
set -euo pipefail
bench=$1
here=$(mktemp -d "${TMPDIR:-/tmp}/bench-usage-XXXXXX")
trap 'rm -rf "$here"' EXIT
mkdir "$here/cwd"
cd "$here/cwd"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$bench" --help >"$here/out" 2>"$here/err" || fail "--help ended with status $?"
grep -q '^usage: bench_app' "$here/out" || fail "--help printed no usage: $(cat "$here/out")"

# Each line: the arguments of one call that must be refused.
while IFS= read -r line; do
  read -r -a args <<<"$line"
  status=0
  "$bench" "${args[@]}" >"$here/out" 2>"$here/err" || status=$?
  [ "$status" -eq 2 ] || fail "'$line' ended with status $status, not 2"
  grep -q '^usage: bench_app' "$here/err" || fail "'$line' printed no usage"
done <<'CASES'
--bogus
-x
--messages
--messages many
--launches 0
--only everything
first-folder second-folder
--real --keep --unknown folder
CASES

[ -z "$(ls -A)" ] || fail "files were left in the working folder: $(ls -A)"
echo "bench_app refuses unknown arguments and prints its usage"
