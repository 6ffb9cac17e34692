#!/usr/bin/env bash
# Tests the Debian package of a build: test-package.sh BUILD (a build folder, all of it built).
# Makes the package with CPack and has lintian check it (no errors); then, as root and when
# lumetra is not installed already, installs it with apt, renders a video with the installed
# program from a folder of its own, removes and purges it and checks that none of its files is
# left, and purges whatever apt installed along with it, leaving the machine as it found it.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$("$build/sketch/lumetra" --version | cut -d' ' -f2)
deb=$build/lumetra_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
if ! log=$(cd "$build" && cpack -G DEB 2>&1) || [ ! -f "$deb" ]; then
  printf '%s\ncpack did not make %s\n' "$log" "$deb" >&2
  exit 1
fi
echo "made $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB; installed $(dpkg-deb -f "$deb" Installed-Size) KiB)"

# lintian's notice about running as root is not about the package.
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$report" || true
if [ $status -ne 0 ]; then
  echo "lintian reports errors" >&2
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is not installed"
  exit 0
fi
# The packages installed (not those removed, whose files or name dpkg still knows).
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
if installed_packages | grep -qx lumetra; then
  echo "lumetra is installed already: the package is not installed over it"
  exit 0
fi

work=$(mktemp -d)
before=$work/packages-before
installed_packages >"$before"
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }; }
# Whatever happens, what the install added goes again.
cleanup() {
  local added
  added=$(comm -13 "$before" <(installed_packages) | tr '\n' ' ')
  if [ -n "$added" ]; then apt_get purge $added || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

apt_get install "$deb"
dpkg -L lumetra >"$work/files"
added=$(comm -13 "$before" <(installed_packages) | tr '\n' ' ')
echo "installed: $added"

mkdir "$work/music"
sox -n -r 44100 -c 2 "$work/music/song.flac" synth 1 sine 440 vol 0.3
cd "$work/music"
if ! env -u LD_LIBRARY_PATH lumetra --render out.mp4 --fps 10 --size 64x64 song.flac >"$work/render.log" 2>&1 ||
  [ ! -s out.mp4 ]; then
  cat "$work/render.log" >&2
  echo "the installed program rendered no video" >&2
  exit 1
fi
[ "$(command -v lumetra)" = /usr/bin/lumetra ] || { echo "lumetra is not /usr/bin/lumetra" >&2; exit 1; }
cd /

apt_get remove lumetra
left=$(while read -r f; do if [ -e "$f" ] && [ ! -d "$f" ]; then echo "$f"; fi; done <"$work/files")
apt_get purge lumetra
for d in /usr/lib/lumetra /usr/share/lumetra /usr/share/doc/lumetra; do
  if [ -e "$d" ]; then left+=" $d"; fi
done
if [ -n "$left" ] || dpkg-query -W -f='${db:Status-Abbrev}' lumetra 2>/dev/null | grep -q '^[^u]'; then
  echo "apt remove left: $left" >&2
  exit 1
fi
echo "installed, rendered a video from a folder of its own, removed: nothing left"
