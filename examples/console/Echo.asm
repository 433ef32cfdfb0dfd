; Echo: a console program that prints one line.
; OPT_SUSY CONSOLE
; OPT_WAIT 1 ; the console waits for a key after the build

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\masm32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\masm32.lib

    .data
      greeting db "Hello from a Kiln console build", 13, 10, 0

    .code
start:
      invoke StdOut, addr greeting
      invoke ExitProcess, 0

end start
