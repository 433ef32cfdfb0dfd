; Dialog: shows the text of its dialog's control in a message box; the dialog
; comes from rsrc.rc, so the box shows only when the resources are linked in.
; OPT_WAIT 0

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc
      include \masm32\include\kernel32.inc
      include \masm32\include\user32.inc
      includelib \masm32\lib\kernel32.lib
      includelib \masm32\lib\user32.lib

      DlgProc PROTO :DWORD,:DWORD,:DWORD,:DWORD

    .data
      caption db "Dialog resource", 0
      text    db 128 dup(0)

    .code
start:
      invoke GetModuleHandle, NULL
      invoke DialogBoxParam, eax, 100, NULL, addr DlgProc, 0
      invoke ExitProcess, eax

DlgProc proc hWin:DWORD, uMsg:DWORD, wParam:DWORD, lParam:DWORD
      cmp uMsg, WM_INITDIALOG
      jne other
      invoke GetDlgItemText, hWin, 101, addr text, 128
      invoke MessageBox, hWin, addr text, addr caption, MB_OK
      invoke EndDialog, hWin, 7
      mov eax, TRUE
      ret
  other:
      xor eax, eax
      ret
DlgProc endp

end start
