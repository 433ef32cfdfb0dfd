; Area: the second source of the library Shapes.

      .386
      .model flat, stdcall
      option casemap :none

    .code
Rect proc w:DWORD, h:DWORD
      mov eax, w
      imul eax, h
      ret
Rect endp

end
