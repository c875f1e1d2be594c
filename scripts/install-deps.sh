#!/bin/sh
# Installs what the build and the tests need on Debian 12: cmake, g++,
# GoogleTest, the mingw-w64 i686 tool chain, wine with its 32-bit part and
# clang with libFuzzer. Where the kernel cannot run 32-bit code, it also
# installs qemu's user-mode emulator (from Debian's backports: the older one
# takes a minute to start each wine process) and registers it for i386 ELF.
# Does nothing when everything is present. Installing needs root (or sudo).
set -eu

missing=""
need_i386=no
have_command() { command -v "$1" >/dev/null 2>&1; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }

have_command cmake || missing="$missing cmake"
have_command g++ || missing="$missing g++"
have_command make || missing="$missing make"
have_package libgtest-dev || missing="$missing libgtest-dev"
have_command i686-w64-mingw32-gcc || missing="$missing gcc-mingw-w64-i686"
have_command i686-w64-mingw32-g++ || missing="$missing g++-mingw-w64-i686"
have_command i686-w64-mingw32-objdump || missing="$missing binutils-mingw-w64-i686"
have_command wine || missing="$missing wine"
# clang with its libFuzzer run-time, for the fuzz target of the compiler's source reader.
have_command clang++ || missing="$missing clang"
have_package libclang-rt-14-dev || missing="$missing libclang-rt-14-dev"
if ! have_package wine32:i386; then
  missing="$missing wine32:i386"
  need_i386=yes
fi

# wine's loader is a 32-bit program: does this kernel start one?
runs_32bit() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
qemu_for_i386=/usr/bin/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc

register_emulator() {
  [ -e "$binfmt/register" ] || $as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/korvo-i386" ] && echo -1 | $as_root tee "$binfmt/korvo-i386" >/dev/null
  # i386 ELF executables and shared objects; F keeps the emulator open for
  # every later exec, whatever the file system the program comes from.
  printf '%s' ':korvo-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu_for_i386"':F' \
    | $as_root tee "$binfmt/register" >/dev/null
}

install_emulator() {
  echo "install-deps: this kernel does not run 32-bit programs; installing qemu-user to run wine"
  echo "deb http://deb.debian.org/debian bookworm-backports main" \
    | $as_root tee /etc/apt/sources.list.d/korvo-backports.list >/dev/null
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends \
    -t bookworm-backports qemu-user >/dev/null
  runs_32bit || register_emulator
  runs_32bit || { echo "install-deps: 32-bit programs still do not start" >&2; exit 1; }
}

pick_root() {
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif have_command sudo; then
    as_root="sudo"
  else
    echo "install-deps: $1 needs root" >&2
    exit 1
  fi
}

if [ -z "$missing" ]; then
  runs_32bit && exit 0
  pick_root "running 32-bit programs"
  install_emulator
  exit 0
fi

pick_root "installing these packages:$missing"

echo "install-deps: installing$missing"
if [ "$need_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $as_root dpkg --add-architecture i386
fi
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
runs_32bit || install_emulator
