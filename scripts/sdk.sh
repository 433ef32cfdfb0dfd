# The user's MASM32 SDK under Wine, for scripts/kiln: Wine's 32-bit part, a
# copy of the SDK laid out as C:\masm32 of Kiln's prefix with CR LF text
# files, and its libraries made once. Sourced; uses KILN_HOME and
# KILN_WINEPREFIX.
source "$(dirname "${BASH_SOURCE[0]}")/sdk-x64.sh"

# The SDK's tools are 32-bit Windows programs: Wine runs them only with its
# 32-bit part, Debian's wine32 from the i386 architecture.
ensure_wine32() {
  wine32_installed && return 0
  if [ -n "${KILN_NO_WINE32_INSTALL:-}" ]; then
    say "Wine's 32-bit part (wine32:i386) is missing and KILN_NO_WINE32_INSTALL is set: the SDK's 32-bit tools will not run"
    return 0
  fi
  say "the SDK's tools are 32-bit programs: installing Wine's 32-bit part"
  say "  dpkg --add-architecture i386; apt-get install wine32:i386 (with its i386 libraries, some hundred MB)"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -q </dev/null >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q wine32:i386 </dev/null >/dev/null
  say "installed wine32:i386; Kiln's Wine prefix is made anew with it"
}

sdk_copy() { printf '%s\n' "$KILN_HOME/masm32"; }

# C:\masm32 of the prefix is the laid-out copy, once there is one.
link_sdk_into_prefix() {
  local copy
  copy=$(sdk_copy)
  [ -f "$copy/.kiln-sdk" ] || return 0
  if [ "$(cat "$copy/.kiln-sdk")" = "in progress" ] && [ -z "${sdk_setting_up:-}" ]; then
    say "note: the SDK's set-up in $copy did not finish; run scripts/kiln --sdk DIR again"
  fi
  local link="$KILN_WINEPREFIX/drive_c/masm32"
  [ "$(readlink -- "$link" 2>/dev/null)" = "$copy" ] && return 0
  rm -rf -- "$link"
  ln -s -- "$copy" "$link"
}

# A fingerprint of the SDK's folder: names, sizes and times of its files.
sdk_fingerprint() {
  (cd "$1" && find . -printf '%P\t%s\t%T@\n' | LC_ALL=C sort) | md5sum | cut -c1-32
}

# Turns LF-only line ends into CR LF in every text file below the folder (a
# file without a NUL byte) and prints how many files it changed.
convert_line_ends() {
  find "$1" -type f -exec perl -e '
    my $changed = 0;
    for my $file (@ARGV) {
      open(my $in, "<:raw", $file) or next;
      local $/;
      my $text = <$in>;
      close $in;
      next if !defined $text || $text =~ /\0/ || $text !~ /(?<!\r)\n/;
      $text =~ s/(?<!\r)\n/\r\n/g;
      open(my $out, ">:raw", $file) or die "cannot write $file\n";
      print $out $text;
      close $out;
      $changed++;
    }
    print "$changed\n";' {} + | awk '{ s += $1 } END { print s + 0 }'
}

# run_sdk_batch FOLDER BATCH: runs the SDK's batch file in its folder below
# C:\masm32 under Wine, its output into the set-up log.
run_sdk_batch() {
  local copy
  copy=$(sdk_copy)
  printf '@cd /d C:\\masm32\\%s\r\n@call "%s"\r\n' "${1//\//\\}" "$2" >"$copy/.kiln-step.bat"
  {
    printf '\n=== %s\\%s ===\n' "$1" "$2"
    WINEPREFIX="$KILN_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      $KILN_FIXED_LAYOUT wine cmd /c 'C:\masm32\.kiln-step.bat' </dev/null 2>&1 9>&- || true
  } >>"$copy/.kiln-setup.log"
  rm -f "$copy/.kiln-step.bat"
}

count_libraries() { find "$1" -maxdepth 1 -iname '*.lib' | wc -l; }

# Moves the libraries that a step made in FOLDER (newer than MARK) into lib.
collect_libraries() {
  local folder=$1 mark=$2 lib
  lib="$(sdk_copy)/lib"
  [ "$folder" -ef "$lib" ] && return 0
  find "$folder" -maxdepth 1 -iname '*.lib' -newer "$mark" -exec mv -f {} "$lib/" \;
}

# set_up_sdk DIR: lays the SDK out and makes its libraries, unless this SDK
# folder, unchanged, is laid out already.
set_up_sdk() {
  local from copy stamp started
  from=$(realpath -- "$1")
  copy=$(sdk_copy)
  if [ ! -d "$from/bin" ]; then
    say "$from is not an SDK folder (it has no bin folder)"
    exit 2
  fi
  case $from/ in
    "$(realpath -m -- "$copy")"/*)
      say "$from is Kiln's own copy of the SDK: give the folder it was copied from"
      exit 2 ;;
  esac
  stamp="$from $(sdk_fingerprint "$from")"
  if [ -f "$copy/.kiln-sdk" ] && [ "$(cat "$copy/.kiln-sdk")" = "$stamp" ]; then
    say "SDK: C:\\masm32 is the copy of $from in $copy, its libraries made before"
    link_sdk_into_prefix
    return 0
  fi
  started=$(date +%s)
  say "SDK: laying out a copy of $from as C:\\masm32 ($copy); $from itself is not changed"
  rm -rf -- "$copy"
  mkdir -p "$copy"
  cp -a -- "$from/." "$copy/"
  mkdir -p "$copy/lib"
  say "SDK: $(convert_line_ends "$copy") text files had LF line ends only; they have CR LF now"
  # the copy counts as laid out for the link; .kiln-sdk gets its stamp at the end
  printf 'in progress\n' >"$copy/.kiln-sdk"
  sdk_setting_up=1 link_sdk_into_prefix
  : >"$copy/.kiln-setup.log"

  local mark="$copy/.kiln-mark" batch folder
  # The import libraries: the include folder has the tool and the list (a
  # batch file) for them.
  batch=$(find "$copy/include" -maxdepth 1 -iname '*.bat' -printf '%f\n' 2>/dev/null | LC_ALL=C sort | head -n 1)
  if [ -n "$batch" ]; then
    say "SDK: making the import libraries with include\\$batch (the full SDK takes about a minute) ..."
    touch "$mark"
    run_sdk_batch include "$batch" &
    local step=$!
    while kill -0 "$step" 2>/dev/null; do
      sleep 5
      kill -0 "$step" 2>/dev/null && say "  $(( $(count_libraries "$copy/include") + $(count_libraries "$copy/lib") )) libraries so far"
    done
    wait "$step" || true
    collect_libraries "$copy/include" "$mark"
    say "SDK: $(count_libraries "$copy/lib") libraries in lib"
  else
    say "SDK: no list batch in include: no import libraries made"
  fi

  # The C runtime's import library: the general tool makes only a stub of it,
  # with which console programs do not link, so the SDK's own batch makes it.
  local crt
  crt=$(cd "$copy" && find . -iname '*msvcrt*.bat' -not -path './include/*' -printf '%P\n' | LC_ALL=C sort | head -n 1)
  if [ -n "$crt" ]; then
    say "SDK: making the C runtime's import library with ${crt//\//\\} ..."
    touch "$mark"
    folder=$(dirname "$crt")
    run_sdk_batch "$folder" "$(basename "$crt")"
    local made
    made=$(find "$copy" -iname 'msvcrt.lib' -newer "$mark" -not -path "$copy/lib/*" | head -n 1)
    [ -n "$made" ] && cp -f "$made" "$copy/lib/msvcrt.lib"
  fi

  # masm32.lib and the SDK's other libraries: each library folder's make.bat.
  local make
  while IFS= read -r make; do
    folder=$(dirname "$make")
    say "SDK: making the library of ${folder} with $folder\\$(basename "$make") ..."
    touch "$mark"
    run_sdk_batch "$folder" "$(basename "$make")"
    collect_libraries "$copy/$folder" "$mark"
  done < <(cd "$copy" && find . -mindepth 2 -maxdepth 2 -iname 'make.bat' -ipath './*lib/*' -printf '%P\n' | LC_ALL=C sort)
  rm -f "$mark"

  printf '%s\n' "$stamp" >"$copy/.kiln-sdk"
  say "SDK: set up in $(( $(date +%s) - started ))s, $(count_libraries "$copy/lib") libraries in C:\\masm32\\lib (the tools' output: $copy/.kiln-setup.log)"
}
