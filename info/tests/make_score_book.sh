#!/usr/bin/env bash
# A score book to list, made by our generator: both kinds, a Japanese name
# (three times at one score), a name that needs \x escapes, one
# that needs CSV quoting in a file name that does too, an empty name, a rate
# that is not a number, a cut shot, a shot too short to be one, a non-shot,
# and names whose order differs between whole paths and the folder walk.
#   make_score_book.sh MAKE_BEST_SHOT FOLDER
set -euo pipefail
make_shot=$1
book=$2
rm -rf "$book"
mkdir -p "$book/deeper"
shot() { "$make_shot" "$book/$1" --width 8 --height 6 "${@:2}" >/dev/null; }
dream=$'\x90\xaf\x95\x84\x81\x75\x83\x68\x83\x8a\x81\x5b\x83\x80\x81\x76'  # 星符「ドリーム」
shot a.dat --kind 1 --score 500 --slow 2.5
shot b.dat --kind 2 --score 900 --slow 1.25 --spell "$dream"
shot 'c,"d".dat' --kind 2 --score 300 --slow 0.5 --spell 'Star, "Sign"'
shot deeper/e.dat --kind 2 --score 1900 --slow 0 --spell $'\x83\x58\x83'
shot deeper/f.dat --kind 2 --score 700 --slow 3 --spell 'Star, "Sign"'
shot deeper/g.dat --kind 2 --score 900 --slow nan --spell "$dream"
shot deeper-h.dat --kind 2 --score 100 --slow 0.75 --spell ""
shot renamed.bin --kind 1 --score 2000 --slow 0.5
"$make_shot" "$book/whole" --kind 2 --width 64 --height 64 --score 900 --slow 4 --spell "$dream" \
  --content noisy >/dev/null
head -c 300 "$book/whole" >"$book/deeper/cut.dat"
head -c 60 "$book/whole" >"$book/short.dat"
rm "$book/whole"
printf "not a picture, though longer than a header: %0200d\n" 0 >"$book/notes.dat"
