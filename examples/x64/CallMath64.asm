; CallMath64: a 64-bit console program that calls Sum and Diff of
; MathDll64.dll and TextLength of the library Text64.lib. Build Text64.asm
; and MathDll64.asm first: the link takes Text64.lib, Text64.inc (which Kiln
; writes for the library) and MathDll64.lib (which the DLL's link writes).
; OPT_SUSY CONSOLE
; OPT_WAIT 1 ; the console waits for a key after the build
; OPT_ARCH x64
; OPT_ENTRY main
; OPT_OBJ MathDll64.lib Text64.lib

      option casemap:none

; A label in a memory operand: ml64 and UASM address it relative to RIP by
; themselves, poasm only when the operand says [rip].
ifdef __POASM__
      RIP_REL textequ <[rip]>
else
      RIP_REL textequ <>
endif

      include Text64.inc
      extern Sum:proc
      extern Diff:proc
      extern wsprintfA:proc
      extern GetStdHandle:proc
      extern WriteFile:proc
      extern ExitProcess:proc
      includelib user32.lib
      includelib kernel32.lib

      STD_OUTPUT_HANDLE equ -11

    .data
      format db "Sum(40, 2) = %d, Diff(40, 2) = %d", 13, 10, 0
      sumOf dq 0
      written dd 0
      line db 128 dup (0)

    .code
main proc
      sub rsp, 56                 ; shadow space, the fifth argument at rsp+32, rsp on 16
      mov ecx, 40
      mov edx, 2
      call Sum
      mov sumOf RIP_REL, rax
      mov ecx, 40
      mov edx, 2
      call Diff
      lea rcx, line RIP_REL
      lea rdx, format RIP_REL
      mov r8, sumOf RIP_REL
      mov r9, rax
      call wsprintfA
      lea rcx, line RIP_REL
      call TextLength
      mov sumOf RIP_REL, rax      ; now the length of the line
      mov ecx, STD_OUTPUT_HANDLE
      call GetStdHandle
      mov rcx, rax
      lea rdx, line RIP_REL
      mov r8, sumOf RIP_REL
      lea r9, written RIP_REL
      mov qword ptr [rsp+32], 0   ; no OVERLAPPED
      call WriteFile
      xor ecx, ecx
      call ExitProcess
main endp

end
