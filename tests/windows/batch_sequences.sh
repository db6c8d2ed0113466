#!/usr/bin/env bash
# Runs the same batch sequences with the Linux build's stereopair-batch and,
# under wine, with stereopair-batch.exe, each in a fresh folder of its own,
# and checks that both give byte for byte the same files, standard output,
# standard error and exit status.
# usage: batch_sequences.sh LINUX_BATCH WINDOWS_BATCH_EXE WORK_FOLDER
# (wine's settings, WINEPREFIX and WINEDEBUG, come from the caller)
set -euo pipefail
linux_batch=$1
windows_batch=$2
work=$3

# Each sequence: a name, then the arguments, one per line. Script files and
# standard input come from the files each sequence's folder starts with
# (made below); standard input is stdin.txt, or the file FILE of a first
# argument "<FILE" through a pipe, which the tool cannot read twice.
sequences=(
  'start-up pair|save-left=L.bmp|save-right=R.bmp'
  'every type and the occluder|type=0|save-left=a.bmp|type=1|save-right=b|occluder=1|occluder-gray=128|draw-occluder|save-left=c.bmp|draw-sparse|save-right=d.bmp'
  'fields and random states|state=4294967295|dot-size=3|disparity=-7|Edit12= 5|draw-julesz|save-left=L|save-right=R|state=12345|type=0|draw-all|save-left=L2'
  'errors of the painters|Edit12=abc|draw-julesz|Edit12=0|dot-size=0|draw-sparse|Edit14=2|draw-sparse|save-left=after.bmp'
  'a save that cannot create its file|save-left=missing/x.bmp|save-right=ok.bmp'
  'Japanese and spaces in names|save-left=名前 の 画像.bmp|save-right=  spaced  name.bmp'
  'an unknown token|draw-everything'
  'help|--help'
  'a script file|--script|script.txt|save-right=after-script.bmp'
  'a script with carriage returns|--script|crlf.txt'
  'a script on standard input|--script|-'
  'a script piped to standard input|<stdin.txt|--script|-'
  'a script of several blocks through a pipe|<long.txt|--script|-|save-right=after-long.bmp'
  'a script that is missing|--script|no such script.txt'
  'a folder as script|--script|a folder'
  'a script line it does not understand|--script|bad.txt'
  'a script in UTF-8 with a byte order mark|--script|mark8.txt'
  'a script in UTF-16 with a byte order mark|--script|utf16.txt'
  'a script in UTF-16 through a pipe|<utf16.txt|--script|-'
  'a script in big-endian UTF-16|--script|utf16be.txt'
  'a script in UTF-16 with half a character|--script|half16.txt'
  'draw-rds scattered|image-size=96|rds-seed=18446744073709551615|draw-rds|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
  'draw-rds lattice|image-size=96|rds-dots=lattice|rds-dot-size=3|rds-disparity=-6|rds-background-disparity=3|draw-rds|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
  'draw-rds round dots, anticorrelated|image-size=96|rds-dot-shape=round|rds-dot-size=3.5|rds-correlation=-1|rds-polarity=black|rds-density=0.3|draw-rds|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
  'draw-rds disc and nonius, sub-pixel disparity|image-size=96|rds-target=disc|rds-target-size=40.5|rds-disparity=2.75|rds-target-x=-3.25|rds-fixation=nonius|rds-border=6|draw-rds|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
  'draw-rds sRGB and power gamma, dynamic frames|image-size=64|rds-frame=7|rds-lifetime=3|rds-contrast=0.5|rds-gamma=srgb|draw-rds|save-left=srgb.bmp|rds-gamma=2.4|draw-rds|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
  'draw-rds refusals and stale maps|save-luminance-left=none.pfm|rds-target-size=400|draw-rds|rds-target-size=auto|rds-dots=lattice|rds-disparity=3|rds-dot-size=2|draw-rds|rds-disparity=4|draw-rds|draw-julesz|save-disparity-left=stale.pfm|save-left=j.bmp|save-left=L.bmp|save-right=R.bmp|save-luminance-left=ll.pfm|save-luminance-right=lr.pfm|save-disparity-left=dl.pfm|save-disparity-right=dr.pfm'
)

prepare() {
  local folder=$1
  mkdir -p "$folder/a folder"
  printf '# a recorded session\ntype=0\nEdit12=7\ndraw-all\nsave-left=script-left.bmp\n\n\\Edit12=1\\n2\ndraw-julesz\n' \
    >"$folder/script.txt"
  printf 'occluder=1\r\ndraw-occluder\r\nsave-left=crlf.bmp\r\n' >"$folder/crlf.txt"
  printf 'draw-julesz\nsave-left=bad.bmp\nno-such-token\n' >"$folder/bad.txt"
  { seq -f '# line %g, carrying the script past two blocks of reading' 40000
    printf 'state=99\ndraw-sparse\nsave-left=long.bmp\n'; } >"$folder/long.txt"
  printf 'state=7\r\ndraw-sparse\nsave-right=stdin.bmp\r\nEdit12=\x01\x1a\xc3\xbf\ndraw-julesz\n' >"$folder/stdin.txt"
  # As Notepad and PowerShell 5.1 save them.
  printf '\xef\xbb\xbfstate=3\r\ndraw-sparse\r\nsave-left=mark8.bmp\r\n' >"$folder/mark8.txt"
  { printf '\xff\xfe'; printf 'state=5\r\ndraw-julesz\r\nsave-left=画像 \xf0\x9f\x98\x80.bmp\r\n' |
      iconv -f UTF-8 -t UTF-16LE; } >"$folder/utf16.txt"
  { printf '\xfe\xff'; printf 'occluder=1\ndraw-occluder\nsave-right=be.bmp\n' | iconv -f UTF-8 -t UTF-16BE; } \
    >"$folder/utf16be.txt"
  { printf '\xff\xfe'; printf 'save-left=half.bmp\n' | iconv -f UTF-8 -t UTF-16LE; printf '\x00\xd8.\x00'; } \
    >"$folder/half16.txt"
  # Shift-JIS, two names that are not UTF-8: on Windows they have no name to become.
  printf 'save-left=\x93\xfa.bmp\nsave-left=\x96\x7b.bmp\n' >"$folder/shift-jis.txt"
}

failures=0
count=0
mkdir -p "$work/prepared"
prepare "$work/prepared"
prepared=$(find "$work/prepared" -type f | wc -l)
for sequence in "${sequences[@]}"; do
  IFS='|' read -r -a fields <<<"$sequence"
  name=${fields[0]}
  arguments=("${fields[@]:1}")
  input=stdin.txt
  piped=false
  if [[ ${arguments[0]} == '<'* ]]; then
    input=${arguments[0]#<}
    piped=true
    arguments=("${arguments[@]:1}")
  fi
  folder=$work/$count
  count=$((count + 1))
  for side in linux windows; do
    mkdir -p "$folder/$side"
    prepare "$folder/$side"
    (
      cd "$folder/$side"
      status=0
      program=("$linux_batch")
      [ "$side" = linux ] || program=(wine "$windows_batch")
      if $piped; then
        cat "$input" | "${program[@]}" "${arguments[@]}" >../$side.out 2>../$side.err || status=$?
      else
        "${program[@]}" "${arguments[@]}" <"$input" >../$side.out 2>../$side.err || status=$?
      fi
      echo "$status" >../$side.status
    )
  done
  differences=$(diff -r "$folder/linux" "$folder/windows" 2>&1 || true)
  for part in out err status; do
    cmp -s "$folder/linux.$part" "$folder/windows.$part" ||
      differences+=$'\n'"standard $part differs: $(head -c 300 "$folder/linux.$part" | od -c | head -3) versus $(head -c 300 "$folder/windows.$part" | od -c | head -3)"
  done
  if [ -n "$differences" ]; then
    echo "FAILED: $name"
    echo "$differences" | head -20
    failures=$((failures + 1))
  else
    echo "same: $name (status $(cat "$folder/linux.status"), $(($(find "$folder/linux" -type f | wc -l) - prepared)) files written)"
  fi
done
echo "batch sequences: $((count - failures)) of $count byte-identical to the Linux build"

# Where names go to the system as UTF-16, a script that is not UTF-8 stops
# before anything runs, with a line that names the problem; Linux takes the
# bytes as names.
folder=$work/windows-only
mkdir -p "$folder"
prepare "$folder"
status=0
(cd "$folder" && wine "$windows_batch" --script shift-jis.txt >out.txt 2>err.txt) || status=$?
expected='stereopair-batch: shift-jis.txt:1: the line is not UTF-8 text; save the script as UTF-8 (or as UTF-16 with a byte order mark)'
if [ "$status" != 2 ] || [ "$(cat "$folder/err.txt")" != "$expected" ] || [ -s "$folder/out.txt" ] ||
   [ -n "$(find "$folder" -name '*.bmp')" ]; then
  echo "FAILED: a Shift-JIS script on Windows: status $status, $(cat "$folder/err.txt"), $(find "$folder" -name '*.bmp')"
  failures=$((failures + 1))
else
  echo "refused on Windows: a Shift-JIS script (status 2, nothing written)"
fi

# A script named as a device with more ("nul.txt") would be the device, and
# one ending in a dot another file: refused before anything runs, as a record
# of such a name is, though Linux reads the files of those names.
for script in nul.txt aux.txt 'script.txt.' 'script.txt '; do
  folder=$work/windows-only-$count
  count=$((count + 1))
  mkdir -p "$folder"
  prepare "$folder"
  printf 'save-left=device.bmp\n' >"$folder/$script"
  status=0
  (cd "$folder" && timeout 60 wine "$windows_batch" --script "$script" save-right=after.bmp </dev/null >out.txt 2>err.txt) ||
    status=$?
  expected="stereopair-batch: cannot read the script $script: Invalid argument"
  if [ "$status" != 2 ] || [ "$(cat "$folder/err.txt")" != "$expected" ] || [ -s "$folder/out.txt" ] ||
     [ -n "$(find "$folder" -name '*.bmp')" ]; then
    echo "FAILED: a script named '$script' on Windows: status $status, $(cat "$folder/err.txt"), $(find "$folder" -name '*.bmp')"
    failures=$((failures + 1))
  else
    echo "refused on Windows: a script named '$script' (status 2, nothing written)"
  fi
done
[ "$failures" -eq 0 ]
