#!/usr/bin/env bash
# Checks a Windows DLL's tables the way a loader reads them:
#   check-windows-dll.sh OBJDUMP DLL EXPORT...
# - the export table names exactly the given entry points, nothing more;
# - every DLL it imports from is one that every Windows x64 machine has (no
#   compiler run time such as libstdc++-6.dll or libwinpthread-1.dll, and
#   no WebView2Loader.dll: the web view's loader is found at run time).
# Prints both tables; exits non-zero on the first mismatch.
set -euo pipefail
objdump=$1
dll=$2
shift 2
expected=$(printf '%s\n' "$@" | sort)
[ -f "$dll" ] || { echo "no such DLL: $dll"; exit 1; }
table=$("$objdump" -p "$dll")

# Names from the "[Ordinal/Name Pointer] Table" of the export directory.
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^\t\[ *[0-9]+\] / {sub(/^\t\[ *[0-9]+\] /, ""); print; next}
               on && !/^\t\[/ {on = 0}' <<<"$table" | sort)
imports=$(awk '/^\tDLL Name: / {print $3}' <<<"$table" | sort -u)
echo "exports of $(basename "$dll"):"; sed 's/^/  /' <<<"$exports"
echo "imports from:"; sed 's/^/  /' <<<"$imports"

status=0
if [ "$exports" != "$expected" ]; then
  echo "FAIL: the exports should be exactly: $(tr '\n' ' ' <<<"$expected")"
  status=1
fi
# The DLLs of Windows itself that code built here may import.
system='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|uuid|comctl32|comdlg32|version|wininet|ws2_32|bcrypt|crypt32|ntdll|msvcrt|dwmapi|uxtheme|imm32|winmm|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r dllName; do
  [ -n "$dllName" ] || continue
  if ! grep -qiE "$system" <<<"$dllName"; then
    echo "FAIL: imports from $dllName, which a Windows machine does not have"
    status=1
  fi
done <<<"$imports"
[ $status -eq 0 ] && echo "ok"
exit $status
