; UseShapes: links the library Shapes.lib, named in its OPT_OBJ line.
; OPT_SUSY CONSOLE
; OPT_WAIT 1
; OPT_OBJ Shapes.lib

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
      include Shapes.inc

    .data
      format db "Square 9 = %d, Rect 3 4 = %d", 13, 10, 0
      outText   db 64 dup(0)

    .code
start:
      invoke Square, 9
      mov ebx, eax
      invoke Rect, 3, 4
      invoke wsprintf, addr outText, addr format, ebx, eax
      invoke StdOut, addr outText
      invoke ExitProcess, 0

end start
