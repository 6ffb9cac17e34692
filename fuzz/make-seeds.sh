#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora in DIR/<target>/: tiny sound files of every format the
# engine reads (sox, lame and ffmpeg), small pictures of the layouts read (ffmpeg), tiny sound
# files carrying a cover in each kind of tag, and a few byte strings for the operation and band
# targets.
#   fuzz/make-seeds.sh DIR
set -euo pipefail
out=${1:?usage: make-seeds.sh DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
mkdir -p "$out/soundFile" "$out/shapes" "$out/bands" "$out/text" "$out/image" "$out/coverArt"
cd "$out/soundFile"
tone() { sox -D -n -r "$1" -c "$2" "${@:4}" synth "$3" sine 440-3000 vol 0.5; }
tone 44100 2 0.02 -b 16 stereo16.wav
tone 8000 1 0.05 -b 8 mono8.wav
tone 48000 6 0.01 -b 16 six.wav
tone 22050 2 0.02 -b 24 stereo24.aiff
tone 44100 1 0.03 -e floating-point float.wav
tone 44100 2 0.05 small.flac
tone 44100 2 0.1 small.ogg
tone 44100 2 0.1 long.wav
lame --quiet -b 32 long.wav info.mp3             # with an Info header (exact length)
lame --quiet -b 32 -t long.wav bare.mp3          # no header: the length comes from a scan
lame --quiet -b 32 --tt title --add-id3v2 long.wav tagged.mp3
ffmpeg -nostdin -v error -y -i long.wav -c:a libopus -b:a 16k -metadata title=t small.opus
tone 44100 2 0.02 --comment TITLE=t tagged.flac
# An ID3v2 tag in front of a WAV file: the bytes after the tag decide.
{ printf 'ID3\x03\x00\x00\x00\x00\x00\x0a'; head -c 10 /dev/zero; cat stereo16.wav; } >tagged-wav.bin
tone 22050 1 0.1 mono.wav
lame --quiet -V 9 mono.wav vbr.mp3
rm -f long.wav mono.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' >truncated.wav
printf '\xff\xfb\x90\x00' >sync.bin
cd "$out/shapes"
for n in 1 2 3 4 5 6 7 8; do head -c $((n * 37)) /dev/urandom >"random$n"; done
printf '\x00\x01\x10\x20\x01\x30\x40\x03\x50\x60\x70\x80\x90\xa0\x05\x00' >strand
cd "$out/bands"
for n in 1 2 3 4 5 6; do head -c $((n * 97)) /dev/urandom >"random$n"; done
printf '\x80\x00\x00\x00\x00\x00\x00\x00' >oneband
cd "$out/text"
printf 'Hello, AV WWWW iiii\nfi fl ffi' >latin
printf '\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 abc \xd8\xa8\xd9\x83\xd9\x85' >arabic
printf '\xd8\xb3\xd9\x86\xd8\xa9 2024 (Arabic) \xe2\x80\xab\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d [1.5]\xe2\x80\xac' >bidi
printf '\xf0\x9f\x8e\xb5\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xe2\x9d\xa4\xef\xb8\x8f\n\xf0\x9f\x87\xab\xf0\x9f\x87\xb7' >emoji
printf '\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87' >devanagari
printf 'e\xcc\x81\xcc\xa3 a\xe2\x80\x8d\xf0\x9f\x98\x80\xef\xb8\x8f' >marks
printf '\xff\xc0\xaf\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80\x00\n\n' >invalid
for n in 1 2 3; do head -c $((n * 61)) /dev/urandom >"random$n"; done
cd "$out/image"
picture() { ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:duration=0.1" -frames:v 1 "${@:3}" "$1"; }
picture rgb.png 16x12 -pix_fmt rgb24
picture rgba16.png 24x8 -pix_fmt rgba64be
picture palette.png 16x12 -vf "split[a][b];[a]palettegen=max_colors=16[p];[b][p]paletteuse" -pix_fmt pal8
picture grey16.png 16x12 -pix_fmt gray16be
picture grey-alpha.png 16x12 -pix_fmt ya8
picture filtered.png 20x20 -pix_fmt rgb24 -pred mixed
picture colour.jpg 32x24 -q:v 4
picture grey.jpg 16x12 -pix_fmt gray -q:v 4
picture lossy.webp 32x24 -c:v libwebp -quality 50
picture lossless.webp 16x12 -c:v libwebp -lossless 1
picture alpha.webp 16x12 -vf format=yuva420p -c:v libwebp -quality 60
cd "$out/coverArt"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=8x8:duration=0.1" -frames:v 1 cover.png
sox -D -n -r 8000 -c 1 -b 16 tone.wav synth 0.05 sine 440 vol 0.5
tagged() { ffmpeg -nostdin -v error -y -i tone.wav -i cover.png -map 0 -map 1 -c:v copy "$@"; }
tagged -c:a libmp3lame -b:a 8k -id3v2_version 3 -metadata:s:v comment='Cover (front)' id3.mp3
tagged -disposition:v attached_pic picture.flac
tagged -c:a aac -b:a 8k -disposition:v attached_pic covr.m4a
# A FLAC picture block (front cover, image/png, no description, the PNG) in base64, as Vorbis
# comments carry it.
block=$( { printf '\x00\x00\x00\x03\x00\x00\x00\x09image/png\x00\x00\x00\x00'; head -c 16 /dev/zero
           size=$(stat -c %s cover.png); printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size >> 24)) $((size >> 16 & 255)) $((size >> 8 & 255)) $((size & 255)))"
           cat cover.png; } | base64 -w 0)
ffmpeg -nostdin -v error -y -i tone.wav -c:a libvorbis -metadata "METADATA_BLOCK_PICTURE=$block" comment.ogg
ffmpeg -nostdin -v error -y -i tone.wav -c:a libopus -b:a 8k -metadata "METADATA_BLOCK_PICTURE=$block" comment.opus
rm -f tone.wav cover.png
