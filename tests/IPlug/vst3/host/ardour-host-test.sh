#!/usr/bin/env bash
# The VST3 bundle in a real host, Ardour 7.3, headless and isolated (its own
# HOME, caches and settings folder):
#  1. ardour-vst3-scanner finds the plug-in ("Found Plugin" and a cache entry
#     with the class id; the scanner's exit status says little);
#  2. optionally, a deliberately broken bundle is refused by the scanner;
#  3. ardour7-lua session 1: a stereo track with the plug-in, the headphone
#     profile chosen, a parameter set, audio through the Dummy backend; then
#     "Headphone gain" and one band's gain and shape changed, saved; session
#     2 (a new process): reloaded, the parameters, the headphone profile, the
#     three changes and the level checked.
# usage: ardour-host-test.sh <VirizuZividiz2.vst3> [<broken bundle>]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(cd "$1" && pwd)
broken=${2:-}
uid=F2AEE70D00DE4F4E5A6556657A45385A

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME/.vst3" "$XDG_DATA_HOME/VirizuZividiz2"
cp -r "$bundle" "$HOME/.vst3/"
so=$HOME/.vst3/VirizuZividiz2.vst3/Contents/x86_64-linux/VirizuZividiz2.so
# The scan cache counts only while the module is strictly older than it.
touch -d '-10 seconds' "$so"

scan() {
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -v "$1" 2>&1 || true
}

echo "== scanner"
log=$(scan "$HOME/.vst3/VirizuZividiz2.vst3")
echo "$log" | grep -E 'Found Plugin|Failed|Error' || true
grep -q 'Found Plugin: VirizuZividiz2' <<<"$log" || { echo "FAIL: scanner did not find the plug-in"; echo "$log"; exit 1; }
cache=$(grep -l "uid=\"$uid\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null || true)
[ -n "$cache" ] || { echo "FAIL: no cache entry with uid $uid"; exit 1; }
grep -q 'name="VirizuZividiz2" vendor="Razoda" category="Fx" version="2.0.5"' "$cache" ||
  { echo "FAIL: cache entry"; cat "$cache"; exit 1; }
grep -q 'n_inputs="2" n_outputs="2"' "$cache" || { echo "FAIL: buses in the cache entry"; cat "$cache"; exit 1; }
echo "scanner: found, cache entry $(basename "$cache")"

if [ -n "$broken" ]; then
  echo "== scanner, broken bundle"
  cp -r "$broken" "$HOME/.vst3/"
  blog=$(scan "$HOME/.vst3/$(basename "$broken")")
  if grep -q 'Found Plugin' <<<"$blog"; then echo "FAIL: the broken bundle was accepted"; echo "$blog"; exit 1; fi
  grep -q 'Failed to create VST3 component' <<<"$blog" || { echo "FAIL: broken bundle not refused as expected"; echo "$blog"; exit 1; }
  echo "broken bundle refused: Failed to create VST3 component"
  rm -rf "$HOME/.vst3/$(basename "$broken")"
fi

echo "== session 1"
printf '{"dark":0,"defaultHeadphone":"Sennheiser HD 600","defaultRoomPreset":""}' \
  >"$XDG_DATA_HOME/VirizuZividiz2/preferences.json"
ardour7-lua -- "$here/create.lua" "$work/session" "$uid" "$work/level" </dev/null 2>&1 | grep -E "PASS|amount|edited|readings|Error|error|assert|fail" || true
[ -s "$work/level" ] || { echo "FAIL: session 1"; exit 1; }
grep -q "<Processor.*VirizuZividiz2" "$work/session/vz.ardour" || { echo "FAIL: plug-in not saved"; exit 1; }

echo "== session 2 (new process)"
rm -f "$XDG_DATA_HOME/VirizuZividiz2/preferences.json"
out=$(ardour7-lua -- "$here/reload.lua" "$work/session" "$work/level" </dev/null 2>&1 || true)
grep -E 'PASS|plug-in:|amount|edited|Error|error|assert|fail' <<<"$out" || true
grep -q 'SESSION2 PASS' <<<"$out" || { echo "FAIL: session 2"; exit 1; }
echo "ALL PASS"
