; Anywhere: a console program that names the SDK's files without a folder, so
; that it builds on any drive (the template gives the SDK's folders to the tools).
; OPT_SUSY CONSOLE
; OPT_WAIT 1

      .386
      .model flat, stdcall
      option casemap :none

      include windows.inc
      include kernel32.inc
      include masm32.inc
      includelib kernel32.lib
      includelib masm32.lib

    .data
      greeting db "Hello from a folder of any name", 13, 10, 0

    .code
start:
      invoke StdOut, addr greeting
      invoke ExitProcess, 0

end start
