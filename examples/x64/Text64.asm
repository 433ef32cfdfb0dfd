; Text64: a 64-bit static library of one text function. Kiln writes
; Text64.inc with the externdef line below for the programs that use it.
; OPT_TGT lib
; OPT_ARCH x64

      option casemap:none

      externdef TextLength:proc   ; rcx: a zero-ended text; rax: its length

    .code
TextLength proc
      mov rax, rcx
  @@: cmp byte ptr [rax], 0
      je @F
      inc rax
      jmp @B
  @@: sub rax, rcx
      ret
TextLength endp

end
