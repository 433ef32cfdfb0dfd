; Shapes: a static library of two sources, this one and Area.asm.
; OPT_TGT lib
; OPT_SUSY CONSOLE
; OPT_OBJ Area.asm

      .386
      .model flat, stdcall
      option casemap :none

      Square PROTO :DWORD
      Rect   PROTO :DWORD,:DWORD

    .code
Square proc side:DWORD
      invoke Rect, side, side
      ret
Square endp

end
