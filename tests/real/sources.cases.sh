# Sources as users have them, built with the real SDK through the masm32
# template: sources and a definition file whose lines end in LF alone (as a
# Linux editor or a git checkout writes them), and a relative output path.

# real_kiln_answering ANSWERS TEMPLATE LOG SOURCE: as real_kiln, with the
# lines of ANSWERS as the answers to Kiln's message boxes, in turn.
real_kiln_answering() {
  local answers=$1 template="$KILN_ROOT/examples/templates/$2/Kiln.txt" log=$3 status=0
  shift 3
  printf '%s' "$answers" | KILN_TEMPLATE="$template" timeout -k 10 "$limit" env -u DISPLAY "$KILN_ROOT/scripts/kiln" "$@" \
    >"$log" 2>&1 || status=$?
  echo "$status"
}
# A text as written on Linux: the lines of standard input, each ended by LF.
lf_text() { cat; }
# The source's lines without the dates and times of the inserted ones.
stamps_masked() { sed -E 's/[0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}/DD.MM.YYYY, HH:MM:SS/' "$1"; }

# ---- a console program with LF line ends; Kiln asks, and inserts its lines in LF ----
folder=$(case_folder lf-console)
lf_text >"$folder/Hello.asm" <<'ASM'
; Hello: a console program whose lines end in LF alone

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\masm32.lib

    .data
      greeting db "Hello from an LF source", 13, 10, 0

    .code
start:
      invoke StdOut, addr greeting
      invoke ExitProcess, 7

end start
ASM
cp "$folder/Hello.asm" "$real_work/cases/lf-console.original"
log="$real_work/cases/lf-console.log"
status=$(real_kiln_answering $'y\n' masm32 "$log" "$folder/Hello.asm")
check "scripts/kiln ends with 0 (the build made Hello.exe), not $status" equal "$status" 0
check "no question about the end of the file" lacks "$log" "at end of file"
check "the console question is asked" has "$log" "seems to be a CONSOLE application."
check "Hello.exe is built" test -f "$folder/Hello.exe"
check "Hello.exe is a 32-bit program" equal "$(pe_machine "$folder/Hello.exe" 2>/dev/null)" 014c
run_log="$real_work/cases/lf-console.run"
status=$(run_program "$run_log" "$folder/Hello.exe")
check "Hello.exe ends with 7, not $status" equal "$status" 7
check "Hello.exe prints its line" has "$run_log" "Hello from an LF source"
check "the source's lines still end in LF alone" lf_only "$folder/Hello.asm"
# 21 lines: a ninth is 2, raised to 3, so the lines go after the line at position 4
expected=$(head -n 5 "$real_work/cases/lf-console.original"; printf '\n%s\n%s\n\n' \
  "; OPT_SUSY CONSOLE ; inserted DD.MM.YYYY, HH:MM:SS" "; OPT_WAIT 1 ; press any key"; tail -n +6 "$real_work/cases/lf-console.original")
check "the option lines follow the line at position 4, between empty lines, all in LF" \
  equal "$(stamps_masked "$folder/Hello.asm"; echo x)" "$expected"$'\nx'
check "OldSrc.asm holds the source as it was" cmp -s "$folder/OldSrc.asm" "$real_work/cases/lf-console.original"
check "Kiln_tmp.bat is CR LF" crlf_only "$folder/Kiln_tmp.bat"
finish "an LF console source is built and run, and gets its option lines in LF" "$log" "$run_log"

# ---- a DLL and its definition file with LF line ends, and a program that calls it ----
folder=$(case_folder lf-dll)
tr -d '\r' <examples/dll/MathDll.asm >"$folder/MathDll.asm"
tr -d '\r' <examples/dll/MathDll.def >"$folder/MathDll.def"
cp "$folder/MathDll.asm" "$real_work/cases/lf-dll.original"
cp "$folder/MathDll.def" "$real_work/cases/lf-dll.def"
log="$real_work/cases/lf-dll.log"
status=$(real_kiln masm32 "$log" "$folder/MathDll.asm")
check "scripts/kiln ends with 0 (the build made MathDll.dll), not $status" equal "$status" 0
check "no question about the end of either file" lacks "$log" "at end of file"
check "MathDll.dll is built" test -f "$folder/MathDll.dll"
check "MathDll.def is left as it was" cmp -s "$folder/MathDll.def" "$real_work/cases/lf-dll.def"
check "the source's lines still end in LF alone" lf_only "$folder/MathDll.asm"
check "the procedures are marked EXPORT" has "$folder/MathDll.asm" "Sum proc EXPORT a:DWORD, b:DWORD" \
  "Diff proc EXPORT a:DWORD, b:DWORD"
check "the option lines are inserted after the line at position 4" in_order "$folder/MathDll.asm" \
  ".model flat, stdcall" "; OPT_TGT dll ; inserted " "; OPT_WAIT 1 ; press any key" "option casemap :none"
check "an empty LF line before and after them" equal "$(grep -c -x '' "$folder/MathDll.asm")" \
  "$(( $(grep -c -x '' "$real_work/cases/lf-dll.original") + 2 ))"
check "OldSrc.asm holds the source as it was" cmp -s "$folder/OldSrc.asm" "$real_work/cases/lf-dll.original"
check "TmpDllEx.def is CR LF" crlf_only "$folder/TmpDllEx.def"
check "TmpDllEx.def names both" in_order "$folder/TmpDllEx.def" "LIBRARY MathDll" "EXPORTS" "Sum" "Diff"
lf_text >"$folder/UseMath.asm" <<'ASM'
; UseMath: calls Sum of MathDll.dll and ends with its result
; OPT_SUSY CONSOLE
; OPT_WAIT 1

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\masm32.lib
      includelib MathDll.lib

      Sum PROTO :DWORD, :DWORD

    .data
      said db "Sum of 20 and 22, from MathDll.dll", 13, 10, 0

    .code
start:
      invoke StdOut, addr said
      invoke Sum, 20, 22
      invoke ExitProcess, eax

end start
ASM
use_log="$real_work/cases/lf-dll-use.log"
status=$(real_kiln masm32 "$use_log" "$folder/UseMath.asm")
check "UseMath.exe is built (scripts/kiln ends with $status)" test -f "$folder/UseMath.exe"
run_log="$real_work/cases/lf-dll.run"
status=$(run_program "$run_log" "$folder/UseMath.exe")
check "UseMath.exe ends with Sum(20, 22) = 42 from the DLL, not $status" equal "$status" 42
check "UseMath.exe prints its line" has "$run_log" "Sum of 20 and 22, from MathDll.dll"
finish "an LF DLL source with an LF definition file is built and called" "$log" "$use_log" "$run_log"

# ---- a relative output path: the program lands below the source's folder ----
folder=$(case_folder relative-out)
lf_text >"$folder/OutTest.asm" <<'ASM'
; OutTest: a console program built into bin\x86 below its folder
; OPT_SUSY CONSOLE
; OPT_WAIT 1
; OPT_OUT bin\x86\OutTest

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\masm32.lib

    .data
      greeting db "OutTest from bin\x86", 13, 10, 0

    .code
start:
      invoke StdOut, addr greeting
      invoke ExitProcess, 0

end start
ASM
log="$real_work/cases/relative-out.log"
status=$(real_kiln masm32 "$log" "$folder/OutTest.asm")
check "scripts/kiln ends with 0 (the build made its output), not $status" equal "$status" 0
check "the batch sets the relative folder and the output" has "$folder/Kiln_tmp.bat" $'set oOutpath=bin\\x86\\\r' \
  $'set oOut=/OUT:bin\\x86\\OutTest.exe\r'
check "OutTest.exe is in bin/x86 below the source's folder" test -f "$folder/bin/x86/OutTest.exe"
check "no OutTest.exe beside the source" test ! -e "$folder/OutTest.exe"
check "the source is not changed" lacks "$folder/OutTest.asm" "inserted"
run_log="$real_work/cases/relative-out.run"
status=$(run_program "$run_log" "$folder/bin/x86/OutTest.exe")
check "OutTest.exe ends with 0, not $status" equal "$status" 0
check "OutTest.exe prints its line" has "$run_log" 'OutTest from bin\x86'
finish "OPT_OUT bin\\x86\\OutTest builds into bin\\x86 below the source's folder" "$log" "$run_log"
