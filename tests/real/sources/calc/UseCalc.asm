; UseCalc: calls the STDCALL and the C procedure of Calc.dll.
; OPT_SUSY CONSOLE
; OPT_WAIT 1
; OPT_OBJ Calc.lib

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

      Times PROTO :DWORD,:DWORD
      Plus  PROTO C :DWORD,:DWORD

    .data
      format db "Times 6 7 = %d, Plus 2 3 = %d", 13, 10, 0
      outText   db 64 dup(0)

    .code
start:
      invoke Times, 6, 7
      mov ebx, eax
      invoke Plus, 2, 3
      invoke wsprintf, addr outText, addr format, ebx, eax
      invoke StdOut, addr outText
      invoke ExitProcess, 0

end start
