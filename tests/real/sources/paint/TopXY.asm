; TopXY: the second source of Paint; gives Paint its line.

      .386
      .model flat, stdcall
      option casemap :none

    .data
      line db "TopXY of the second source", 13, 10, 0

    .code
TopXY proc
      mov eax, offset line
      ret
TopXY endp

end
