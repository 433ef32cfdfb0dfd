# The set-up's libraries are the real ones, made as the SDK's makelibs.bat
# makes them: the C runtime's import library holds printf, and the SDK's own
# static libraries hold code, not the import stubs that the general import
# tool makes of every include file.
lib="$(sdk_copy)/lib"
msvcrt=$(find "$lib" -maxdepth 1 -iname msvcrt.lib -print -quit)
check "msvcrt.lib is made" test -n "$msvcrt"
check "msvcrt.lib holds printf" grep -aq '_printf' "${msvcrt:-/nonexistent}"
for library in masm32.lib fpu.lib DateTime.lib debug.lib; do
  file=$(find "$lib" -maxdepth 1 -iname "$library" -print -quit)
  check "$library is made" test -n "$file"
  check "$library is a static library, not an import stub" static_library "${file:-/nonexistent}"
done
for library in kernel32.lib user32.lib gdi32.lib comctl32.lib; do
  check "$library is made" test -n "$(find "$lib" -maxdepth 1 -iname "$library" -print -quit)"
done
finish "the SDK's libraries are made as its makelibs.bat makes them"
