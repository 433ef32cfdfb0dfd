; Printf: a console program that prints through the C runtime's printf.
; OPT_SUSY CONSOLE
; OPT_WAIT 1

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\msvcrt.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\msvcrt.lib

    .data
      format db "printf: %d + %d = %d, %s", 10, 0
      word1  db "from msvcrt", 0

    .code
start:
      invoke crt_printf, addr format, 2, 3, 5, addr word1
      invoke crt_exit, 0

end start
