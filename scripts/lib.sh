# What scripts/kiln and scripts/test share: the tools, the builds, the private
# Wine prefix and the private display. Sourced, not run.

KILN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KILN_PACKAGES="cmake ninja-build g++ x11-xserver-utils googletest libgtest-dev libbenchmark-dev mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 xvfb xauth xdotool"
# Wine's 32-bit part, for the SDK's 32-bit tools and the 32-bit programs: installed
# by the test command, and by scripts/kiln only when it sets up an SDK.
KILN_WINE32_PACKAGE="wine32:i386"

# Wine maps a few regions at fixed addresses as each process starts; under
# Linux's address-space randomisation a start now and then finds one taken and
# fails (scripts/wine-run says more). Every Wine start here goes without it.
KILN_FIXED_LAYOUT=""
setarch "$(uname -m)" -R true >/dev/null 2>&1 && KILN_FIXED_LAYOUT="setarch $(uname -m) -R"

say() { printf '%s\n' "$*" >&2; }

# Installs what is missing, from Debian's packages only.
ensure_tools() {
  local missing="" p
  for p in $KILN_PACKAGES; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  say "installing:$missing"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # a package of another architecture (wine32:i386) needs that architecture first
  case $missing in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
  $sudo apt-get update -q </dev/null >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing </dev/null >/dev/null
}

# The fuzz targets' names, from the CMake list of them.
fuzz_targets() {
  sed -nE 's/^set\(KILN_FUZZ_TARGETS (.*)\)$/\1/p' "$KILN_ROOT/cmake/fuzz_targets.cmake"
}

# Whether clang can link a fuzz target here (the compiler and libFuzzer's runtime).
have_fuzzer() {
  command -v clang++-14 >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  clang++-14 -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

# clang and libFuzzer's runtime, from Debian's packages, for scripts/fuzz.
ensure_fuzz_tools() {
  KILN_PACKAGES="$KILN_PACKAGES clang-14 libclang-rt-14-dev" ensure_tools
}

# build PRESET [TARGET...]: one build of a preset at a time, so that runs
# started together do not build in the same folder at once.
build() {
  local preset=$1; shift
  mkdir -p "$KILN_ROOT/build"
  (
    flock -w 1800 9 || { say "could not lock $KILN_ROOT/build/.lock-$preset"; exit 1; }
    cmake --preset "$preset" >/dev/null
    if [ $# -gt 0 ]; then
      cmake --build --preset "$preset" --target "$@"
    else
      cmake --build --preset "$preset"
    fi
  ) 9>"$KILN_ROOT/build/.lock-$preset"
}

KILN_WINEPREFIX="$KILN_ROOT/build/win64/wineprefix"
export KILN_WINEPREFIX

# Whether Wine's 32-bit part (Debian's wine32 from the i386 architecture) is installed.
wine32_installed() {
  [ "$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null)" = "install ok installed" ]
}

# A private Wine prefix under the build folder (KILN_WINEPREFIX), made once.
# The prefix records whether it was made with wine32: a 64-bit prefix made
# before wine32 was installed cannot start programs afterwards ("could not load
# kernel32.dll") and wineboot -u does not mend it, so such a prefix is made anew.
# Without a window manager Wine waits about two seconds after each box unless
# windows are unmanaged. Runs started together wait for each other here.
ensure_wine_prefix() {
  local made_with="wine32=no"
  wine32_installed && made_with="wine32=yes"
  mkdir -p "$(dirname "$KILN_WINEPREFIX")"
  (
    flock -w 600 9 || { say "could not lock $KILN_WINEPREFIX.lock"; exit 1; }
    if [ -f "$KILN_WINEPREFIX/.kiln-ready" ]; then
      [ "$(cat "$KILN_WINEPREFIX/.kiln-ready")" = "$made_with" ] && exit 0
      say "the Wine prefix $KILN_WINEPREFIX was made with another set of Wine packages ($made_with now): making it anew"
      WINEPREFIX="$KILN_WINEPREFIX" wineserver -k >/dev/null 2>&1 9>&- || true
      rm -rf "$KILN_WINEPREFIX"
    fi
    mkdir -p "$KILN_WINEPREFIX"
    say "making the Wine prefix $KILN_WINEPREFIX"
    # (the Wine server that these start lives on: it must not hold the lock)
    WINEPREFIX="$KILN_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" $KILN_FIXED_LAYOUT wineboot -i >/dev/null 2>&1 9>&- || true
    WINEPREFIX="$KILN_WINEPREFIX" WINEDEBUG=-all $KILN_FIXED_LAYOUT wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 9>&-
    WINEPREFIX="$KILN_WINEPREFIX" wineserver -w 9>&-
    printf '%s\n' "$made_with" >"$KILN_WINEPREFIX/.kiln-ready"
  ) 9>"$KILN_WINEPREFIX.lock"
}

wine_in_prefix() {
  WINEPREFIX="$KILN_WINEPREFIX" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=" $KILN_FIXED_LAYOUT wine "$@"
}

# Ends every process of the prefix: for the test suite's own prefix only,
# which no other run shares.
stop_wine() {
  WINEPREFIX="$KILN_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
}

KILN_XVFB_PID=""
# Starts a private Xvfb and exports DISPLAY. Xvfb picks a free display number
# itself (-displayfd), so that runs started at the same moment never share one.
start_private_display() {
  local fifo number=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # in a session of its own: a Ctrl+C in the terminal is for the script, which
  # ends the display itself after the programs on it
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  KILN_XVFB_PID=$!
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    say "could not start Xvfb"
    return 1
  fi
  export DISPLAY=":$number"
}

# Ends the private Xvfb and forgets its DISPLAY, so that no later Wine start
# of the same shell waits on a display that is gone.
stop_private_display() {
  if [ -n "$KILN_XVFB_PID" ]; then
    kill "$KILN_XVFB_PID" 2>/dev/null || true
    unset DISPLAY
  fi
  KILN_XVFB_PID=""
}
