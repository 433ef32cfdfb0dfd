; MathDll: a DLL of two functions, named in MathDll.def. Kiln marks
; them EXPORT in this file and writes TmpDllEx.def for the link.

      .386
      .model flat, stdcall
      option casemap :none

      include \masm32\include\windows.inc

    .code
DllEntry proc hInstance:HINSTANCE, reason:DWORD, reserved:DWORD
      mov eax, TRUE
      ret
DllEntry endp

Sum proc a:DWORD, b:DWORD
      mov eax, a
      add eax, b
      ret
Sum endp

Diff proc a:DWORD, b:DWORD
      mov eax, a
      sub eax, b
      ret
Diff endp

end DllEntry
