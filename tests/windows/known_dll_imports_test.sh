#!/bin/sh
# Usage: known_dll_imports_test.sh OBJDUMP PROGRAM...
# Every library a program imports statically is a KnownDLL: the loader maps those from the
# system's own section whatever folder the program sits in, while any other name is looked for
# first beside the program, before its first statement runs. The list is the KnownDLLs key of a
# 64-bit Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs,
# its 32-bit-only entries left out), plus ntdll, which the system maps into every process first.
set -u
objdump=$1
shift
known=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll gdiplus.dll imagehlp.dll
imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll
sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "
known=$(printf '%s' "$known" | tr '\n' ' ')
status=0
for program in "$@"; do
  names=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
  if [ -z "$names" ]; then
    echo "$program: objdump lists no imported library"
    status=1
    continue
  fi
  for name in $names; do
    case "$known" in
      *" $name "*) ;;
      *) echo "$(basename "$program") imports $name, which is not a KnownDLL"; status=1 ;;
    esac
  done
done
exit $status
