; Paint: a program of two sources, this one and TopXY.asm.
; OPT_SUSY CONSOLE
; OPT_WAIT 1
; OPT_OBJ TopXY.asm

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\masm32.lib

      TopXY PROTO

    .code
start:
      invoke TopXY
      invoke StdOut, eax
      invoke ExitProcess, 0

end start
