; Hello: a GUI program that shows one message box.
; OPT_WAIT 0 ; the build console closes by itself after a good build

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\user32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\user32.lib

      WinMain PROTO :DWORD,:DWORD,:DWORD,:DWORD

    .data
      caption db "Hello", 0
      message db "Hello from a Kiln build", 0

    .code
start:
      invoke GetModuleHandle, NULL
      invoke WinMain, eax, NULL, NULL, SW_SHOWDEFAULT
      invoke ExitProcess, eax

WinMain proc hInst:DWORD, hPrev:DWORD, cmdLine:DWORD, show:DWORD
      invoke MessageBox, NULL, addr message, addr caption, MB_OK
      xor eax, eax
      ret
WinMain endp

end start
