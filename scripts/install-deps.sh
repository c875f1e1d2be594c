#!/bin/sh
# Installs what the build and the tests need on Debian 12: cmake, g++,
# GoogleTest, the mingw-w64 i686 tool chain, wine with its 32-bit part and
# clang with libFuzzer.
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

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif have_command sudo; then
  as_root="sudo"
else
  echo "install-deps: these packages are missing and installing them needs root:$missing" >&2
  exit 1
fi

echo "install-deps: installing$missing"
if [ "$need_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $as_root dpkg --add-architecture i386
fi
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
