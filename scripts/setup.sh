#!/bin/sh
# Installs every Debian package Sorvena needs to build, run and test.
# Does nothing when they are all present already.
set -eu

PACKAGES="build-essential cmake pkg-config git \
libsdl2-dev libsdl2-ttf-dev libx11-dev libfluidsynth-dev libglib2.0-dev librtmidi-dev nlohmann-json3-dev \
libsqlite3-dev libpugixml-dev libzip-dev \
fonts-liberation fonts-oflb-euterpe fluid-soundfont-gm timgm6mb-soundfont zenity \
libgtest-dev libgmock-dev libbenchmark-dev fluidsynth timidity libasound2-plugins \
xvfb xdotool imagemagick openbox tesseract-ocr jackd2 libjack-jackd2-dev python3 python3-mido midicsv time \
desktop-file-utils appstream \
clang clang-format libclang-rt-14-dev valgrind"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "These packages are missing:$missing" >&2
    echo "Run this script as root, or install sudo, or install them yourself with:" >&2
    echo "  apt-get install$missing" >&2
    exit 1
fi

# jackd2 asks about real-time priority unless told not to.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
