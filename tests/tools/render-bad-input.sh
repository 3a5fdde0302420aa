#!/usr/bin/env bash
# The render tool against damaged and hostile input: each case ends with one true line on stderr and exit 2,
# leaves every file as it was and creates none.
set -uo pipefail
render="$(realpath "$1")"
source "$(dirname "$0")/check.sh"

le16() { printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# wav FILE TAG CHANNELS RATE BITS CLAIMED_DATA_BYTES HELD_DATA_BYTES [BYTES_PER_FRAME]
wav() {
    local file=$1 tag=$2 channels=$3 rate=$4 bits=$5 claimed=$6 held=$7
    local frame=${8:-$((channels * bits / 8))}
    {
        printf 'RIFF'; le32 $((36 + held)); printf 'WAVEfmt '; le32 16
        le16 "$tag"; le16 "$channels"; le32 "$rate"; le32 $((rate * frame)); le16 "$frame"; le16 "$bits"
        printf 'data'; le32 "$claimed"; head -c "$held" /dev/zero
    } > "$file"
}

cases="$work/cases"
mkdir -p "$cases/folder" "$cases/out-folder"
cd "$cases"
sox -n -r 48000 -c 2 -b 16 good.wav synth 0.2 sine 220 vol 0.5
wav lying-16.wav 1 2 48000 16 $((0xfffffff0)) 4096
wav lying-8.wav 1 2 48000 8 $((0xfffffff0)) 4096
wav ten-seconds-held-tenth.wav 1 1 48000 16 $((48000 * 2 * 10)) $((4800 * 2))
wav no-channels.wav 1 0 48000 16 4800 4800 2
wav eight-channels.wav 1 8 48000 16 $((16 * 480)) $((16 * 480))
wav one-hertz.wav 1 2 1 16 4000 4000
wav hundred-hertz.wav 1 2 100 16 4000 4000
wav megahertz.wav 1 2 1000000 16 4000 4000
wav twelve-bit.wav 1 1 48000 12 4000 4000 2
wav wrong-frame-size.wav 1 2 48000 24 6000 6000 4
wav alaw.wav 6 1 48000 8 4000 4000
wav empty-data.wav 1 2 48000 16 0 0
{ printf 'RIFF'; le32 100; printf 'WAVEfmt '; le32 $((0x7fffffff)); head -c 16 /dev/zero; } > huge-fmt.wav
{ printf 'RIFF'; le32 100; printf 'WAVELIST'; le32 16; head -c 16 /dev/zero; } > no-format.wav
head -c 30 good.wav > cut-in-format.wav
echo "not audio" > text.wav
head -c 4096 /dev/urandom > random.state
: > empty.state
# A format chunk for mono at 48 kHz, then one for stereo at 44.1 kHz: readers differ on which counts.
{
    printf 'RIFF'; le32 $((4 + 2 * 24 + 8 + 4096)); printf 'WAVE'
    printf 'fmt '; le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
    printf 'fmt '; le32 16; le16 1; le16 2; le32 44100; le32 176400; le16 4; le16 16
    printf 'data'; le32 4096; head -c 4096 /dev/zero
} > two-formats.wav
# Files that are not regular files, named as inputs and outputs: none is read to its end or replaced.
mkfifo fifo-in fifo-out fifo-state
ln -s /dev/null null-link
ln -s no-such-file dangling-link
mkdir real
ln -s real alias

# args | what the line must say
table=(
    "lying-16.wav out.wav|lying-16.wav is truncated: its header claims 1073741820 frames, the file holds 1024"
    "lying-8.wav out.wav|lying-8.wav is truncated: its header claims 2147483640 frames, the file holds 2048"
    "ten-seconds-held-tenth.wav out.wav|is truncated: its header claims 480000 frames, the file holds 4800"
    "no-channels.wav out.wav|has 0 channels; mono or stereo expected"
    "eight-channels.wav out.wav|has 8 channels; mono or stereo expected"
    "one-hertz.wav out.wav|has a sample rate of 1 Hz; the effect runs at 8000 to 768000 Hz"
    "hundred-hertz.wav out.wav|has a sample rate of 100 Hz"
    "megahertz.wav out.wav|has a sample rate of 1000000 Hz"
    "twelve-bit.wav out.wav|holds integer samples of 12 bits, which are not supported"
    "wrong-frame-size.wav out.wav|contradicts itself: 4 bytes per frame for 2 channels of 24 bits"
    "alaw.wav out.wav|holds format 0x6 samples of 8 bits, which are not supported"
    "empty-data.wav out.wav|empty-data.wav holds no audio"
    "huge-fmt.wav out.wav|huge-fmt.wav is truncated"
    "no-format.wav out.wav|no-format.wav has no format chunk"
    "cut-in-format.wav out.wav|cut-in-format.wav is truncated inside its format chunk"
    "text.wav out.wav|text.wav is not a WAV file"
    "folder out.wav|cannot read $cases/folder: it is a folder"
    "missing.wav out.wav|cannot read $cases/missing.wav: no such file"
    "good.wav good.wav|cannot write $cases/good.wav: it is the input file"
    "good.wav ./../cases/good.wav|it is the input file"
    "good.wav out-folder|cannot write $cases/out-folder: it is a folder"
    "good.wav out.wav --save-state no-such-folder/state.bin|no such folder $cases/no-such-folder"
    "good.wav out.wav --plot no-such-folder/plot.png|no such folder $cases/no-such-folder"
    "good.wav out.wav --plot out.wav|it is named twice among the outputs"
    "good.wav out.wav --state random.state|random.state was not accepted"
    "good.wav out.wav --state empty.state|empty.state was not accepted"
    "good.wav out.wav --state folder|cases/folder: it is a folder"
    "good.wav out.wav --start-beat 1e300|--start-beat must be between -1e9 and 1e9"
    "good.wav out.wav --start-beat 1e999|--start-beat must be between -1e9 and 1e9"
    "good.wav out.wav --start-beat nan|--start-beat is not a number"
    "good.wav out.wav --bpm 1e999|--bpm must be above 0 and at most 999"
    "good.wav out.wav --block 1e300|--block must be a whole number between 1 and 65536"
    "good.wav out.wav --bits 32|--bits takes 16, 24 or 32f"
    "good.wav out.wav --bits 8|--bits takes 16, 24 or 32f"
    "good.wav out.wav --state /dev/zero|cannot read state file /dev/zero: it is not a regular file"
    "good.wav out.wav --state /dev/urandom|cannot read state file /dev/urandom: it is not a regular file"
    "good.wav out.wav --state fifo-state|cannot read state file $cases/fifo-state: it is not a regular file"
    "/dev/zero out.wav|cannot read /dev/zero: it is not a regular file"
    "fifo-in out.wav|cannot read $cases/fifo-in: it is not a regular file"
    "two-formats.wav out.wav|two-formats.wav has two format chunks"
    "good.wav fifo-out|cannot write $cases/fifo-out: it is not a regular file"
    "good.wav null-link|cannot write $cases/null-link: it is not a regular file"
    "good.wav out.wav --save-state null-link|cannot write $cases/null-link: it is not a regular file"
    "good.wav dangling-link|cannot write $cases/dangling-link: it is a link to nothing"
    "good.wav out.wav --plot dangling-link|cannot write $cases/dangling-link: it is a link to nothing"
    "good.wav real/x.out --plot alias/x.out|cannot write $cases/alias/x.out: it is named twice among the outputs"
    "good.wav alias/x.out --save-state real/../real/x.out|it is named twice among the outputs"
    "good.wav out.wav --set mix=.|mix is not a number: '.'"
    "good.wav out.wav --set mix=-|mix is not a number: '-'"
    "good.wav out.wav --set mix=+|mix is not a number: '+'"
    "good.wav out.wav --set mix=e|mix is not a number: 'e'"
    "good.wav out.wav --set mix=1e|mix is not a number: '1e'"
    "good.wav out.wav --set mix=0.5.5|mix is not a number: '0.5.5'"
    "good.wav out.wav --set mix=0x1|mix is not a number: '0x1'"
    "good.wav out.wav --set chop=1e|chop is not a number: '1e'"
    "good.wav out.wav --set mix=0.5e4294967296|mix must be between 0 and 1, got '0.5e4294967296'"
    "good.wav out.wav --set out=-1e4294967296|out must be between -12 and 6, got '-1e4294967296'"
    "good.wav out.wav --set div=1e4294967296|div takes 1/16, 1/8, 1/8D, 1/4, 1/4D or an index 0..4"
    "good.wav out.wav --bpm 1-2|--bpm is not a number: '1-2'"
    "good.wav out.wav --bpm 120e4294967296|--bpm must be above 0 and at most 999"
    "good.wav out.wav --start-beat 1e4294967296|--start-beat must be between -1e9 and 1e9"
    "good.wav out.wav --block 1.5|--block must be a whole number between 1 and 65536"
)

ln good.wav good-link.wav
table+=("good.wav good-link.wav|cannot write $cases/good-link.wav: it is the input file")

snapshot() { ls -lAR --time-style=full-iso; md5sum ./*.wav ./*.state; }
before="$(snapshot)"
for row in "${table[@]}"; do
    args="${row%%|*}"
    expected="${row#*|}"
    # Bounded in time, so that a case that hangs (a pipe read or written) fails instead of stopping the run.
    timeout 120 "$render" $args > "$work/stdout.txt" 2> "$work/stderr.txt"
    code=$?
    check "$args: exit 2, one line: $expected" \
        '[ $code -eq 2 ] && [ "$(wc -l < "$work/stderr.txt")" -eq 1 ] && grep -qF -- "$expected" "$work/stderr.txt" && [ ! -s "$work/stdout.txt" ]'
    check "$args: nothing written, nothing changed" '[ "$(snapshot)" = "$before" ]'
done

[ "$failures" -eq 0 ]
