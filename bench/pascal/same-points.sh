#!/usr/bin/env bash
# The Pascal host on the demo's examples: runs out/bin/pashost.exe on every example of
# bench/examples/runs.txt into OUT/pascal/<example>/ and prints one line saying whether
# its points.csv and screen.csv equal, byte for byte, those kvhost wrote into
# OUT/<example>/. Run from the repository root by bench/demo.sh.
#   same-points.sh OUT
set -uo pipefail
out=$1
same=0 total=0 differ=()
while read -r name options; do
  case "$name" in ''|'#'*) continue ;; esac
  total=$((total + 1))
  dir="$out/pascal/$name"
  mkdir -p "$dir"
  # shellcheck disable=SC2086 # the options are words of the runs file
  if bash cmake/wine-run.sh --xvfb out/bin/pashost.exe run "bench/examples/$name.cir" $options --out "$dir" \
       > "$dir/pashost.log" 2>&1 &&
     cmp -s "$out/$name/points.csv" "$dir/points.csv" && cmp -s "$out/$name/screen.csv" "$dir/screen.csv"; then
    same=$((same + 1))
  else
    differ+=("$name")
  fi
done < bench/examples/runs.txt
echo
if [ "$same" -eq "$total" ]; then
  echo "Pascal host (pashost.exe, in a Delphi application's floating-point state): identical points for" \
       "$same of $total examples (points.csv and screen.csv byte for byte)"
else
  echo "Pascal host (pashost.exe): identical points for $same of $total examples; differing or failed:" \
       "${differ[*]} (see $out/pascal/<example>/pashost.log)"
  exit 1
fi
