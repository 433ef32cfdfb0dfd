; Calc: a DLL of a STDCALL procedure and a C one, both listed in Calc.def.
; OPT_TGT dll
; OPT_WAIT 1

      .386
      .model flat, stdcall
      option casemap :none

    .code
DllEntry proc hInstance:DWORD, reason:DWORD, reserved:DWORD
      mov eax, 1
      ret
DllEntry endp

Times proc a:DWORD, b:DWORD
      mov eax, a
      imul eax, b
      ret
Times endp

Plus proc C a:DWORD, b:DWORD
      mov eax, a
      add eax, b
      ret
Plus endp

end DllEntry
