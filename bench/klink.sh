#!/bin/sh
# Link time of klink against the mingw ld on the same few hundred objects.
#   bench/klink.sh [objects] [rounds]
# Needs the native build (build/bin/klink, build/bin/brenlibc.dll) and the
# mingw-w64 tool chain. Prints the best time of each linker over the rounds.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KORVO_BUILD_DIR:-$top/build}/bin
count=${1:-300}
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Routine i calls routine i+1, keeps a counter in a COMMON block and a word
# of static data, and carries statement line numbers.
i=0
while [ "$i" -lt "$count" ]; do
  next=$((i + 1))
  {
    echo "	.file \"r$i.for\""
    echo "	.text"
    echo "	.def _R$i; .val _R$i; .scl 2; .type 0x20; .endef"
    echo "	.globl _R$i"
    echo "_R$i:"
    echo "	.def .bf; .val .; .scl 101; .line 1; .endef"
    echo "	.ln 1"
    echo "	incl _COUNTER_"
    echo "	.ln 2"
    echo "	movl local$i,%eax"
    if [ "$next" -lt "$count" ]; then echo "	call _R$next"; fi
    echo "	.ln 3"
    echo "	ret"
    echo "	.def .ef; .val .; .scl 101; .line 4; .endef"
    echo "	.data"
    echo "local$i: .long $i"
    echo "	.comm _COUNTER_, 4"
  } > "$work/r$i.s"
  i=$next
done
cat > "$work/main.s" <<'SRC'
	.text
	.globl _main
_main:
	call _R0
	pushl $status
	call "_EXIT#"
	.data
status:	.long 0
SRC
cat > "$work/start.s" <<'SRC'
	.text
	.globl _korvo_start
_korvo_start:
	call _main
	ret
SRC

cd "$work"
for source in *.s; do i686-w64-mingw32-as "$source" -o "${source%.s}.obj"; done
i686-w64-mingw32-ar rcs brenstart.lib start.obj
objects=$(ls r*.obj | sort -V)

best() {  # best time in seconds of "$@" over the rounds
  best_time=
  round=0
  while [ "$round" -lt "$rounds" ]; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best_time=$(echo "$start $end ${best_time:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    round=$((round + 1))
  done
  echo "$best_time"
}

klink_time=$(best env KORVOLIBDIR="$work" "$bin/klink" main.obj $objects -out:klink.exe "-debug:full -debugtype:coff")
ld_time=$(best i686-w64-mingw32-ld -o ld.exe -e _korvo_start --subsystem console main.obj $objects \
  brenstart.lib "$bin/brenlibc.dll")
echo "objects: $((count + 1)), best of $rounds rounds"
echo "klink:   $klink_time s"
echo "ld:      $ld_time s"
