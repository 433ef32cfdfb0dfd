; Echo64: a 64-bit console program that prints one line.
; OPT_SUSY CONSOLE
; OPT_WAIT 1 ; the console waits for a key after the build
; OPT_ARCH x64
; OPT_ENTRY main

      option casemap:none

; A label in a memory operand: ml64 and UASM address it relative to RIP by
; themselves, poasm only when the operand says [rip].
ifdef __POASM__
      RIP_REL textequ <[rip]>
else
      RIP_REL textequ <>
endif

      extern GetStdHandle:proc
      extern WriteFile:proc
      extern ExitProcess:proc
      includelib kernel32.lib

      STD_OUTPUT_HANDLE equ -11

    .data
      greeting db "Hello from a 64-bit Kiln console build", 13, 10
      written dd 0

    .code
main proc
      sub rsp, 56                 ; shadow space, the fifth argument at rsp+32, rsp on 16
      mov ecx, STD_OUTPUT_HANDLE
      call GetStdHandle
      mov rcx, rax
      lea rdx, greeting RIP_REL
      mov r8d, sizeof greeting
      lea r9, written RIP_REL
      mov qword ptr [rsp+32], 0   ; no OVERLAPPED
      call WriteFile
      xor ecx, ecx
      call ExitProcess
main endp

end
