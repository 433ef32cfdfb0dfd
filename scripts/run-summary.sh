# What scripts/kiln needs around one run: the source folder shown on C:, the
# Windows and Linux names of paths, a picture of the folder before the run,
# and the summary after it. Sourced.

# folder_on_drive_c PREFIX DIR: a path below the prefix's drive C: that leads
# to DIR (a symbolic link, one per folder, kept for the next run, named after
# the folder).
folder_on_drive_c() {
  local prefix=$1 folder=$2 id base parent link
  id=$(printf '%s' "$folder" | cksum | cut -d' ' -f1)
  # Only letters, digits, blanks and ._- in the name that Kiln writes into the
  # batch, so that no code page and none of cmd's special characters matter.
  base=$(basename -- "$folder" | LC_ALL=C sed 's/[^A-Za-z0-9._ -]/_/g')
  [ "$folder" = / ] && base=root
  parent="$prefix/drive_c/kiln/$id"
  link="$parent/$base"
  mkdir -p "$parent"
  if [ "$(readlink -- "$link" 2>/dev/null)" != "$folder" ]; then
    ln -sfn -- "$folder" "$link.$$"
    mv -Tf -- "$link.$$" "$link"
  fi
  printf '%s\n' "$link"
}

# windows_path PREFIX PATH: the Windows name of a Linux path, written as Wine
# shows it: C:\... below the prefix's drive C:, Z:\... elsewhere (Z: is the
# root). Wine itself is asked only when the prefix's Z: is not the root.
windows_path() {
  local prefix=$1 path=$2
  case $path in
    "$prefix/drive_c"/*) path="C:/${path#"$prefix/drive_c/"}" ;;
    *)
      if [ "$(readlink -- "$prefix/dosdevices/z:")" != / ]; then
        WINEDEBUG=-all wine_in "$prefix" winepath -w "$path" 2>/dev/null 5>&- 6>&- 7>&- 8>&- 9>&-
        return
      fi
      path="Z:$path" ;;
  esac
  printf '%s\n' "${path//\//\\}"
}

# linux_path PREFIX WINDOWS_PATH: the Linux path of a Windows path with a
# drive letter, through the prefix's drive letters; Wine itself is asked
# when that path does not exist as written (Wine finds names in any case).
linux_path() {
  local prefix=$1 path=$2 letter rest
  letter=${path:0:1}
  rest=${path:3}
  rest=${rest//\\//}
  if [ -e "$prefix/dosdevices/${letter,,}:/$rest" ]; then
    realpath -m -- "$prefix/dosdevices/${letter,,}:/$rest"
  else
    WINEDEBUG=-all wine_in "$prefix" winepath -u "$path" 2>/dev/null 5>&- 6>&- 7>&- 8>&- 9>&- || true
  fi
}

# One line per file of the folder: name, time of the last change, size.
snapshot_folder() {
  [ -d "$1" ] || return 0
  find "$1" -maxdepth 1 -type f -printf '%f\t%T@\t%s\n' | LC_ALL=C sort
}

# summarize_files FOLDER SOURCE BEFORE BATCH_STARTED: prints what Kiln and the
# build did in the folder: the files Kiln wrote, the lines it put into the
# source and, when BATCH_STARTED is "yes", the build's files.
summarize_files() {
  local folder=$1 source=$2 before=$3 batch_started=$4 changed
  local name body
  name=$(basename -- "$source")
  body=${name%.*}
  changed=$(snapshot_folder "$folder" | awk -F'\t' 'NR == FNR { seen[$1] = $2 "\t" $3; next }
    !($1 in seen) { print "new\t" $1; next }
    seen[$1] != $2 "\t" $3 { print "changed\t" $1 }' "$before/files" -)
  local kiln_files="" build_files="" state file lower
  while IFS=$'\t' read -r state file; do
    [ -n "$file" ] || continue
    [ "$file" = "$name" ] && continue
    lower=${file,,}
    case $lower in
      kiln_tmp.bat|tmpdllex.def|oldsrc.asm|kiln_src.tmp|"${body,,}.inc") kiln_files+="${kiln_files:+, }$file ($state)" ;;
      *) build_files+="${build_files:+, }$file" ;;
    esac
  done <<<"$changed"

  echo "--- what Kiln did in $folder ---"
  echo "Kiln wrote: ${kiln_files:-nothing}"
  if [ -f "$before/source" ] && [ -f "$source" ] && ! cmp -s "$before/source" "$source"; then
    echo "lines Kiln put into $name (new or changed):"
    diff --old-line-format='' --unchanged-line-format='' --new-line-format='  + %L' \
      <(tr -d '\r' <"$before/source") <(tr -d '\r' <"$source") | grep -v '^  + $' || true
  else
    echo "lines Kiln put into $name: none"
  fi
  # what else changed in the folder is the build's, when there was a build
  if [ "$batch_started" = yes ] && [ -n "$build_files" ]; then
    echo "the build wrote: $build_files"
  fi
}

# shown_path PATH FOLDER: PATH as the user named FOLDER when it lies there.
shown_path() {
  local real real_folder
  real=$(realpath -m -- "$1")
  real_folder=$(realpath -m -- "$2")
  case $real in
    "$real_folder"/*) printf '%s\n' "$2/${real#"$real_folder"/}" ;;
    *) printf '%s\n' "$real" ;;
  esac
}

# summarize_run FOLDER SOURCE BEFORE KILN_STATUS OUTPUT_REPORT: prints what
# Kiln and the build did in the folder and returns the outcome (see
# scripts/kiln --help). KILN_STATUS is Kiln's exit code: 0 when it started the
# batch, 3 when it ended before starting one (after its notice), the number
# of its failure report otherwise. OUTPUT_REPORT is the relay's report of the
# batch's output file: its name as the batch gives it, then its Linux path.
summarize_run() {
  local folder=$1 source=$2 before=$3 kiln_status=$4 report=$5
  local started=no
  [ "$kiln_status" -eq 0 ] && started=yes
  summarize_files "$folder" "$source" "$before" "$started"
  if [ "$kiln_status" -eq 3 ]; then
    echo "no build: Kiln started no batch (its messages are above)"
    return 3
  fi
  if [ "$kiln_status" -ne 0 ]; then
    echo "no build: Kiln ended with exit code $kiln_status (its failure report is above)"
    return 4
  fi
  local output_name="" output_path=""
  { IFS= read -r output_name && IFS= read -r output_path; } 2>/dev/null <"$report" || true
  if [ -n "$output_path" ] && [ -n "$(find "$output_path" -maxdepth 0 -newer "$before/start" 2>/dev/null)" ]; then
    echo "built: $(shown_path "$output_path" "$folder")"
    return 0
  fi
  if [ ! -f "$(sdk_copy)/.kiln-sdk" ]; then
    echo "(no SDK is set up as C:\\masm32 of Kiln's Wine prefix: scripts/kiln --sdk DIR sets one up)"
  fi
  echo "no build output: ${output_name:-the output file} was not made (the build console's lines are above)"
  return 1
}
