; UseMath: calls Sum and Diff of the DLL example MathDll.dll.
; OPT_SUSY CONSOLE
; OPT_WAIT 1

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\user32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\user32.lib
      includelib \masm32\lib\masm32.lib
      includelib MathDll.lib

      Sum  PROTO :DWORD,:DWORD
      Diff PROTO :DWORD,:DWORD

    .data
      format db "Sum 40 2 = %d, Diff 40 2 = %d", 13, 10, 0
      outText   db 64 dup(0)

    .code
start:
      invoke Sum, 40, 2
      mov ebx, eax
      invoke Diff, 40, 2
      invoke wsprintf, addr outText, addr format, ebx, eax
      invoke StdOut, addr outText
      invoke ExitProcess, 0

end start
