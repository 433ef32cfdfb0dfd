; Hello64: a 64-bit GUI program that shows one message box.
; OPT_ARCH x64
; OPT_ENTRY start
; OPT_WAIT 0 ; the build console closes after a good build

      option casemap:none

; A label in a memory operand: ml64 and UASM address it relative to RIP by
; themselves, poasm only when the operand says [rip] (else it writes an
; absolute 32-bit address, which the 64-bit link refuses).
ifdef __POASM__
      RIP_REL textequ <[rip]>
else
      RIP_REL textequ <>
endif

      extern MessageBoxA:proc
      extern ExitProcess:proc
      includelib user32.lib
      includelib kernel32.lib

    .data
      caption db "Kiln", 0
      message db "Hello from a 64-bit Kiln build", 0

    .code
WinMain proc
      sub rsp, 40                 ; 32 bytes of shadow space, and rsp on 16 at the call
      xor ecx, ecx                ; no owner window
      lea rdx, message RIP_REL
      lea r8, caption RIP_REL
      xor r9d, r9d                ; MB_OK
      call MessageBoxA
      add rsp, 40
      ret
WinMain endp

start proc
      sub rsp, 40
      call WinMain
      xor ecx, ecx
      call ExitProcess
start endp

end
