#!/usr/bin/env bash
# Installs every Debian package that building, running and testing lumetra needs, when missing.
# Runs as root, or through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libpoco-dev freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils libegl-dev libegl-mesa0
  libmpg123-dev libsndfile1-dev libpulse-dev libsoxr-dev libkissfft-dev libsamplerate0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils x11-apps imagemagick libpng-dev libjpeg62-turbo-dev libwebp-dev
  lame sox libsox-fmt-mp3 pulseaudio pulseaudio-utils
  libexpat1-dev libsystemd-dev dbus playerctl
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libjpeg-turbo-progs netpbm
  libfreetype-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev fonts-dejavu-core fonts-lohit-deva
  fonts-noto-color-emoji
  desktop-file-utils appstream man-db bash-completion dpkg-dev lintian
  parallel rsync openssh-server openssh-client
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another install holding the package lock is waited for (up to 10 minutes), not failed on.
wait_lock=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${wait_lock[@]}" update -qq
$SUDO apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
