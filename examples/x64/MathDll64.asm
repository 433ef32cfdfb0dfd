; MathDll64: a 64-bit DLL of two functions, named in MathDll64.def. Kiln
; marks them EXPORT in this file and writes TmpDllEx.def for the link.
; OPT_ARCH x64
; OPT_ENTRY DllEntry

      option casemap:none

    .code
; rcx: the module, edx: why it is called, r8: reserved; TRUE lets it load.
DllEntry proc
      mov eax, 1
      ret
DllEntry endp

; rcx + rdx, in rax
Sum proc
      lea rax, [rcx+rdx]
      ret
Sum endp

; rcx - rdx, in rax
Diff proc
      mov rax, rcx
      sub rax, rdx
      ret
Diff endp

end
