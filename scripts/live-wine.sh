# What the runs of scripts/kiln share, so that a build waits for its tools and
# little else: one Wine prefix per display (with the drive C: of Kiln's
# prefix), whose Wine server stays up for a while after the last run ends and
# is shared by runs that overlap, and, for runs without a desktop, one private
# display that lives as long as that server. Each run ends what it started
# itself (the relay holds its processes), never the server. Sourced.

# How long a prefix's Wine server and desktop stay up after the last program
# of a run has ended (the desktop's keeper waits so long, the server a few
# seconds more).
KILN_WARM_SECONDS=${KILN_WARM_SECONDS:-60}

# live_prefix HOME KEY BASE: prints the path of the shared prefix of the
# display KEY ("private", or a number for a desktop's display), made from the
# prefix BASE when it is missing or BASE was made anew since.
live_prefix() {
  local home=$1 key=$2 base=$3 live made
  live="$home/live-$key"
  made="$(cat "$base/.kiln-ready") $(stat -c %Y "$base/.kiln-ready")"
  mkdir -p "$live"
  if [ "$(cat "$live/prefix/.kiln-made-from" 2>/dev/null)" != "$made" ]; then
    {
      flock -w 600 9 || { say "could not lock $live/start.lock"; return 1; }
      if [ "$(cat "$live/prefix/.kiln-made-from" 2>/dev/null)" != "$made" ]; then
        [ -d "$live/prefix" ] && wineserver_in "$live/prefix" -k >/dev/null 2>&1 9>&-
        rm -rf -- "$live/prefix"
        run_prefix_from "$base" "$live/prefix"
        printf '%s\n' "$made" >"$live/prefix/.kiln-made-from"
      fi
    } 9>"$live/start.lock"
  fi
  printf '%s\n' "$live/prefix"
}

# run_prefix_from PREFIX FOLDER: a prefix in FOLDER with copies of PREFIX's
# registry and drive letters and with PREFIX's drive C: itself.
run_prefix_from() {
  local from=$1 to=$2
  mkdir -p "$to/dosdevices"
  cp -P "$from"/dosdevices/* "$to/dosdevices/"
  cp "$from"/*.reg "$from/.update-timestamp" "$to/"
  ln -s "$from/drive_c" "$to/drive_c"
}

# live_display PREFIX: exports DISPLAY, the private display of the shared
# prefix, started when none runs, with scripts/keep-display beside it, which
# ends it once the prefix's Wine server has ended while no run holds the
# prefix's runs.lock. The caller holds that lock (shared) while it runs.
live_display() {
  local prefix=$1 live number="" pid=""
  live=$(dirname "$prefix")
  {
    flock -w 60 9 || { say "could not lock $live/start.lock"; return 1; }
    read -r number pid 2>/dev/null <"$live/display" || true
    if [ -z "$pid" ] || ! grep -qa Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
      start_private_display 9>&- || return 1
      number=${DISPLAY#:}
      pid=$KILN_XVFB_PID
      KILN_XVFB_PID=""  # the display is the keeper's to end, not this run's
      printf '%s %s\n' "$number" "$pid" >"$live/display"
      setsid "$KILN_ROOT/scripts/keep-display" "$prefix" "$pid" </dev/null >/dev/null 2>&1 5>&- 6>&- 7>&- 8>&- 9>&- &
    fi
  } 9>"$live/start.lock"
  export DISPLAY=":$number"
}

# warm_server PREFIX RELAY: the prefix's Wine server, started when none runs,
# and the keeper of its desktop (the relay RELAY with --keep-warm), started
# when none lives, which keeps the desktop up until no run has had a program
# for KILN_WARM_SECONDS; the server ends a few seconds after the keeper. Wine's
# own programs that live with the server (services, devices, the desktop's
# explorer) are started by the keeper, a program of no run, so that none of
# them holds a run's files or carries its mark, and no run waits for the
# desktop or ends it. The keeper holds keeper.lock while it lives and makes
# desktop-up once the desktop is there; desktop_up waits for that.
warm_server() {
  local prefix=$1 relay=$2 live ready
  live=$(dirname "$prefix")
  {
    flock -w 120 9 || { say "could not lock $live/server.lock"; return 1; }
    wineserver_in "$prefix" -p5 >/dev/null 2>&1 4>&- 9>&- || true
    # the lock is taken here and handed to the keeper's shell, which holds it
    # until the keeper has ended
    if flock -n 4; then
      rm -f "$live/desktop-up"
      ready=$(windows_path "$prefix" "$live/desktop-up")
      (cd / && exec setsid bash -c 'source "$1/scripts/lib.sh"; shift; wine64_in "$@" 4>&-' - "$KILN_ROOT" \
        "$prefix" "$relay" --keep-warm "$KILN_WARM_SECONDS" "$ready") </dev/null >/dev/null 2>&1 9>&- &
    fi
  } 9>"$live/server.lock" 4>>"$live/keeper.lock" 5>&- 6>&- 7>&- 8>&-
}

# desktop_up PREFIX: waits (at most 12 s) until the keeper of the prefix's
# desktop has brought it up, or has ended without.
desktop_up() {
  local live tries
  live=$(dirname "$1")
  for tries in $(seq 1 600); do
    [ -e "$live/desktop-up" ] && return 0
    flock -n "$live/keeper.lock" true 2>/dev/null && return 0
    sleep 0.02
  done
}

# end_marked TAG: ends every process that carries KILN_RUN=TAG in its
# environment (Wine hands a program's environment to what it starts) except
# Wine's own shared programs: what is left of a run whose relay did not end
# it.
end_marked() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    grep -qxzF "KILN_RUN=$1" "$environ" 2>/dev/null || continue
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") in
      *'\services.exe'*|*'\explorer.exe'*|*'\winedevice.exe'*|*'\plugplay.exe'*|*'\svchost.exe'*|*'\rpcss.exe'*) continue ;;
    esac
    kill -KILL "$pid" 2>/dev/null || true
  done
}
