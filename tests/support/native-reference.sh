#!/usr/bin/env bash
# The native references of the Windows deliverable checks:
#   native-reference.sh SOURCE_DIR NATIVE_BUILD_DIR
# Builds the native deliverable checks in the native build tree (configuring
# it first when it does not exist yet) and runs them: they load the Linux
# modules in the same host order the Windows checks use, and write what they
# rendered, with the states they used, to <build>/tests/deliverable-reference.
set -euo pipefail
src=$1
build=$2
checks=(test_IPlug_vst3_deliverable_Vst3Deliverable_test test_IPlug_AAX_deliverable_AAXDeliverable_test)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The target list is read whole first: a reader that stops at the first match
# would end the listing with SIGPIPE, which pipefail counts as a failure.
help=$(cmake --build "$build" --target help)
targets=()
for t in "${checks[@]}"; do
  if grep -q "^$t:" <<<"$help"; then targets+=("$t"); fi
done
[ ${#targets[@]} -gt 0 ] || { echo "native-reference: no deliverable checks in $build" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}"
cd "$build/tests"
for t in "${targets[@]}"; do
  echo "== $t"
  "./$t" --gtest_brief=1
done
