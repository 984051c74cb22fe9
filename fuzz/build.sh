#!/usr/bin/env bash
# Builds the picture-reader fuzz targets (PNG, GIF, BMP, JPEG), the compound-file reader's target
# (Storage) and the RTF reader's target with the address and undefined-behaviour sanitizers and,
# with --run SECONDS, runs each over the damaged files under tests/framework/data/bad
# (tests/files/data/bad and the shared RTF corpus for RTF; tests/platform/data/bad/storage and
# the shared Word files for Storage) for about that long.
#   fuzz/build.sh [--replay] [--run SECONDS]
# By default the targets use clang's libFuzzer (build folder $QUILLORA_FUZZ_DIR, default
# build-fuzz). --replay builds them with GCC against a sanitizer build of the tree
# ($QUILLORA_BUILD_DIR, default build-asan) and our own mutating driver, ReplayMain.cpp.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLORA_JOBS:-3}
mode=libfuzzer
seconds=
while [ $# -gt 0 ]; do
  case "$1" in
    --replay) mode=replay ;;
    --run) seconds=${2:-30}; shift ;;
  esac
  shift
done
if [ "$mode" = libfuzzer ]; then
  build=${QUILLORA_FUZZ_DIR:-$top/build-fuzz}
  compiler=clang++
  flags="-fsanitize=fuzzer,address,undefined -Wno-invalid-constexpr"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQUILLORA_SANITIZE=ON -DQUILLORA_TESTS=OFF \
      "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -Wno-invalid-constexpr" >/dev/null
  fi
else
  build=${QUILLORA_BUILD_DIR:-$top/build-asan}
  compiler=g++
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer $top/fuzz/ReplayMain.cpp"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DQUILLORA_SANITIZE=ON >/dev/null
  fi
fi
cmake --build "$build" --target q_platform q_framework q_editing q_files q_formats -j"$jobs"
packages="icu-uc icu-i18n cairo freetype2 fontconfig zlib libjpeg"
for p in x11 xext xfixes xrandr xcursor xkbcommon xkbcommon-x11; do
  if pkg-config --exists "$p"; then packages="$packages $p"; fi
done
for t in Png Gif Bmp Jpeg; do
  # shellcheck disable=SC2086,SC2046
  $compiler -std=c++20 -g -O1 $flags -I"$top/src" -I"$top/src/platform/include" "$top/fuzz/${t}Fuzz.cpp" \
    "$build/libq_framework.a" "$build/libq_platform.a" $(pkg-config --libs $packages) -lpthread \
    -o "$build/fuzz_$t"
done
# shellcheck disable=SC2086,SC2046
$compiler -std=c++20 -g -O1 $flags -I"$top/src" -I"$top/src/platform/include" "$top/fuzz/StorageFuzz.cpp" \
  "$build/libq_platform.a" $(pkg-config --libs $packages) -lpthread -o "$build/fuzz_Storage"
# The RTF reader fills a document, so it links the model's layers as well.
# shellcheck disable=SC2086,SC2046
$compiler -std=c++20 -g -O1 $flags -I"$top/src" -I"$top/src/platform/include" "$top/fuzz/RtfFuzz.cpp" \
  "$build/libq_files.a" "$build/libq_editing.a" "$build/libq_layout.a" "$build/libq_model.a" "$build/libq_framework.a" \
  "$build/libq_platform.a" $(pkg-config --libs $packages) -lpthread -o "$build/fuzz_Rtf"
# The DOCX reader sits in the formats layer, above the shell: it links every layer below it.
# shellcheck disable=SC2086,SC2046
$compiler -std=c++20 -g -O1 $flags -I"$top/src" -I"$top/src/platform/include" "$top/fuzz/DocxFuzz.cpp" \
  -Wl,--start-group "$build/libq_formats.a" "$build/libq_shell.a" "$build/libq_commands.a" "$build/libq_docwindow.a" \
  "$build/libq_files.a" "$build/libq_editing.a" "$build/libq_layout.a" "$build/libq_model.a" "$build/libq_framework.a" \
  "$build/libq_platform.a" "$build/libq_resources.a" -Wl,--end-group \
  $(pkg-config --libs $packages libcurl) -lpthread -o "$build/fuzz_Docx"
if [ -n "$seconds" ]; then
  corpus="$build/corpus_Storage"
  mkdir -p "$corpus"
  cp "$top"/tests/platform/data/bad/storage/* "$top"/tests/platform/data/storage/*.cfb "$corpus"/ 2>/dev/null || true
  shared=$(cd "$top/.." && pwd)/shared/corpus
  if [ "$mode" = libfuzzer ]; then
    "$build/fuzz_Storage" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 "$corpus" "$shared"/doc/*/ "$shared"/doc6/*/
  else
    "$build/fuzz_Storage" -runs=100000 -seconds="$seconds" "$corpus" "$shared"/doc/*/ "$shared"/doc6/*/
  fi
  # DOCX seeds: each corpus package whole (first byte 1) and its main part alone (first byte 0).
  corpus="$build/corpus_Docx"
  mkdir -p "$corpus"
  for f in "$(cd "$top/.." && pwd)"/shared/corpus/docx/*/*.docx; do
    n=$(basename "$f" .docx)
    { printf '\001'; cat "$f"; } > "$corpus/raw_$n"
    { printf '\000'; unzip -p "$f" word/document.xml 2>/dev/null || true; } > "$corpus/doc_$n"
  done
  if [ "$mode" = libfuzzer ]; then
    "$build/fuzz_Docx" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 "$corpus"
  else
    "$build/fuzz_Docx" -runs=1000000 -seconds="$seconds" "$corpus"
  fi
  corpus="$build/corpus_Rtf"
  mkdir -p "$corpus"
  cp "$top"/tests/files/data/bad/*.rtf "$corpus"/ 2>/dev/null || true
  shared=$(cd "$top/.." && pwd)/shared/corpus/rtf
  if [ "$mode" = libfuzzer ]; then
    "$build/fuzz_Rtf" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 "$corpus" "$shared"/*/
  else
    "$build/fuzz_Rtf" -runs=100000 -seconds="$seconds" "$corpus" "$shared"/*/
  fi
  for t in Png Gif Bmp Jpeg; do
    corpus="$build/corpus_$t"
    mkdir -p "$corpus"
    ext=$(echo "$t" | tr 'A-Z' 'a-z')
    [ "$ext" = jpeg ] && ext=jpg
    cp "$top"/tests/framework/data/bad/*."$ext" "$corpus"/ 2>/dev/null || true
    if [ "$mode" = libfuzzer ]; then
      "$build/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 "$corpus"
    else
      "$build/fuzz_$t" -runs=100000 -seconds="$seconds" "$corpus"
    fi
  done
fi
