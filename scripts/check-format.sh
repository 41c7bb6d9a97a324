#!/usr/bin/env bash
# Fails when a C++ file of the repo differs from what .clang-format makes of
# it. The formatter is pinned: another clang-format version formats some
# lines differently.
#   scripts/check-format.sh        lists the files that differ
#   scripts/check-format.sh --fix  formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter is missing (Debian package clang-format-14)" >&2; exit 2; }
fix=0
[ "${1:-}" = "--fix" ] && fix=1
bad=()
while IFS= read -r f; do
  if ! "$formatter" "$f" | cmp -s - "$f"; then
    bad+=("$f")
    [ $fix -eq 1 ] && "$formatter" -i "$f"
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ] && [ $fix -eq 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}"
  echo "run scripts/check-format.sh --fix"
  exit 1
fi
exit 0
