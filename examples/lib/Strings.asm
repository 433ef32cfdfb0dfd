; Strings: a static library of two string functions. Kiln writes
; Strings.inc with the prototypes below for the programs that use it.
; OPT_TGT lib
; OPT_SUSY CONSOLE ; a library has no subsystem of its own: nothing to ask

      .386
      .model flat, stdcall
      option casemap :none

      StrLength PROTO :DWORD            ; length of a zero-ended text
      StrFill   PROTO :DWORD,:DWORD,:DWORD
      externdef StringsVersion:DWORD

    .data
      StringsVersion dd 1

    .code
StrLength proc text:DWORD
      mov ecx, text
      xor eax, eax
  @@: cmp byte ptr [ecx+eax], 0
      je @F
      inc eax
      jmp @B
  @@: ret
StrLength endp

StrFill proc dest:DWORD, count:DWORD, char:DWORD
      push edi
      mov edi, dest
      mov ecx, count
      mov eax, char
      rep stosb
      pop edi
      ret
StrFill endp

end
