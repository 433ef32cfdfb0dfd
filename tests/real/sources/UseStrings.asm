; UseStrings: links the library example Strings.lib through the Strings.inc
; that Kiln wrote for it.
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
      include Strings.inc
      includelib Strings.lib

    .data
      word1  db "sixteen letters.", 0
      format db "StrLength = %d, StrFill: %s, version %d", 13, 10, 0
      stars  db 8 dup(0)
      outText   db 96 dup(0)

    .code
start:
      invoke StrFill, addr stars, 5, '*'
      invoke StrLength, addr word1
      invoke wsprintf, addr outText, addr format, eax, addr stars, StringsVersion
      invoke StdOut, addr outText
      invoke ExitProcess, 0

end start
