#!/usr/bin/env bash
# One case of the peer comparison (../shared/peers/run-peers.sh runs its
# commands unquoted, so the model names with spaces live here):
#   render-case.sh off|correction|simple|advanced INPUT OUTPUT
# Uses the optimised build (cmake --preset bench) unless VZ2_RENDER names
# another renderer. No tail, so the output has the input's length.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
render=${VZ2_RENDER:-$root/build/bench/tools/vz2-render}
case=$1 in=$2 out=$3
common=(--quiet --tail 0)
case $case in
  off)        exec "$render" "${common[@]}" --room off --param "Enable headphone correction=off" "$in" "$out" ;;
  correction) exec "$render" "${common[@]}" --room off --headphone "Sennheiser HD 600" "$in" "$out" ;;
  simple)     exec "$render" "${common[@]}" --room simple --speaker "Yamaha NS10" --headphone "Sennheiser HD 600" "$in" "$out" ;;
  advanced)   exec "$render" "${common[@]}" --room advanced --speaker "Yamaha NS10" --headphone "Sennheiser HD 600" "$in" "$out" ;;
  *) echo "render-case: unknown case '$case'" >&2; exit 2 ;;
esac
