#!/usr/bin/env bash
# Launcher.exe imports system DLLs only: the C++ runtime, winpthreads, zlib
# and the crypto library are linked in. Wine has builtin stand-ins for some
# of those DLLs (zlib1.dll), so running the program could not show a wrong
# import: its import table is read instead.
#
#   imports-test.sh OBJDUMP EXE
set -euo pipefail
objdump="$1" exe="$2"
# What Windows itself ships; msvcrt (and the ucrt API sets) is the system's C library.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|uxtheme|ws2_32|winhttp|wininet|urlmon|windowscodecs|crypt32|bcrypt|version|imm32|msimg32|dwmapi|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$'
dlls="$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
[ -n "$dlls" ] || { echo "no import table read from $exe" >&2; exit 1; }
bad="$(grep -Ev "$allowed" <<<"$dlls" || true)"
if [ -n "$bad" ]; then
  echo "$exe imports DLLs that are not the system's: $bad" >&2
  exit 1
fi
echo "imports: $(tr '\n' ' ' <<<"$dlls")"
