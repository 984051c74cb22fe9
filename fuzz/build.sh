#!/usr/bin/env bash
# Builds the fuzz targets of the picture readers (PNG, GIF, BMP, JPEG), the compound-file reader
# (Storage), the RTF reader, the DOCX reader, the Word binary reader, the ODT reader, the
# clipboard HTML reader (HtmlClip) and the Windows Write reader (Wri) with the address and undefined-behaviour sanitizers, then optionally runs them over
# their seed files: the damaged files under tests/framework/data/bad (tests/files/data/bad and
# the shared corpus's RTF and bad RTF for RTF; the storage fixtures and the shared corpus's Word
# files for Storage; the corpus's DOCX packages and their main parts for Docx;
# tests/formats/data/winword/bad and the corpus's Word files, damaged ones included, for Word;
# the corpus's ODT and bad ODT files for Odt; tests/formats/data/html for HtmlClip;
# tests/files/data/cod for the encrypted documents, Cod; the corpus's Write and bad Write
# files for Wri).
#   fuzz/build.sh [--replay] [--seeds] [--run SECONDS] [--linked-from BUILD_DIR]
# --seeds runs every target once over each of its seed files and fails on the first fault (what
# CI does); --run fuzzes each target for about that many seconds from its seeds.
# By default the targets use clang's libFuzzer (build folder $QUILLORA_FUZZ_DIR, default
# build-fuzz). --replay builds them with the default compiler and our own mutating driver,
# ReplayMain.cpp (build folder $QUILLORA_FUZZ_DIR, default build-replay).
# The libFuzzer build optimises with -O1, as the sanitizers' own guides advise: it compiles much
# faster than -O2 and keeps every check. --linked-from names a finished default build (CI's test
# build): the library objects the targets link are looked up there (fuzz/linked_sources.py) and
# only their sources are compiled, as a unity build, instead of every subsystem the readers'
# libraries depend on; should the unity build fail, each of them is compiled alone, and should the
# listing or that fail, the whole libraries are built.
set -euo pipefail
# Interrupted, the script stops: it must not take the interrupted build for a failed one and
# start the builds it falls back on.
trap 'exit 130' INT TERM
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLORA_JOBS:-4}
mode=libfuzzer
seconds=
seeds=
linked_from=
kinds="Png Gif Bmp Jpeg Rtf Storage Docx Word Odt HtmlClip Cod CodPlain Wri Sound"
while [ $# -gt 0 ]; do
  case "$1" in
    --replay) mode=replay ;;
    --seeds) seeds=1 ;;
    --run) seconds=${2:-30}; shift ;;
    --linked-from) linked_from=$2; shift ;;
  esac
  shift
done
if [ "$mode" = libfuzzer ]; then
  build=${QUILLORA_FUZZ_DIR:-$top/build-fuzz}
  if [ ! -f "$build/build.ninja" ]; then
    # LLVM's linker, when installed, links the sanitized targets in a third of the time.
    linker=
    command -v ld.lld >/dev/null && linker=-fuse-ld=lld
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQUILLORA_SANITIZE=ON -DQUILLORA_TESTS=OFF -DQUILLORA_FUZZ=libfuzzer \
      "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -Wno-invalid-constexpr" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_EXE_LINKER_FLAGS=$linker" >/dev/null
  fi
else
  build=${QUILLORA_FUZZ_DIR:-$top/build-replay}
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DQUILLORA_SANITIZE=ON -DQUILLORA_TESTS=OFF \
      -DQUILLORA_FUZZ=replay >/dev/null
  fi
fi
if [ "$mode" = libfuzzer ] && [ -z "$linked_from" ] &&
   grep -q '^QUILLORA_FUZZ_SOURCES:FILEPATH=.' "$build/CMakeCache.txt"; then
  cmake "$build" -DQUILLORA_FUZZ_SOURCES= >/dev/null
fi
if [ "$mode" = libfuzzer ] && [ -n "$linked_from" ]; then
  list="$build/linked_sources.txt"
  # shellcheck disable=SC2086
  if python3 "$top/fuzz/linked_sources.py" "$linked_from" "$list" $kinds; then
    cmake "$build" "-DQUILLORA_FUZZ_SOURCES=$list" -DQUILLORA_FUZZ_UNITY=ON >/dev/null
  else
    echo "Building the whole libraries for the fuzz targets"
    linked_from=
  fi
fi
if ! cmake --build "$build" --target fuzz_targets -j"$jobs"; then
  [ -n "$linked_from" ] || exit 1
  # Two sources of a unity batch that clash (the compiler's error above names the second; list
  # it in fuzz/CMakeLists.txt) must not cost the run: each linked source is compiled alone.
  echo "Building the fuzz targets' library without the unity build"
  cmake "$build" -DQUILLORA_FUZZ_UNITY=OFF >/dev/null
  if ! cmake --build "$build" --target fuzz_targets -j"$jobs"; then
    echo "Building the whole libraries for the fuzz targets"
    cmake "$build" -DQUILLORA_FUZZ_SOURCES= >/dev/null
    cmake --build "$build" --target fuzz_targets -j"$jobs"
  fi
fi

# The seed files of one target, one a line.
seed_files() {
  local kind=$1 ext
  local shared
  shared=$(cd "$top/.." && pwd)/shared/corpus
  if [ "$kind" = Rtf ]; then
    ls "$top"/tests/files/data/bad/*.rtf
    find "$shared/rtf" "$shared/bad" -name '*.rtf' 2>/dev/null || true
  elif [ "$kind" = Word ]; then
    ls "$top"/tests/formats/data/winword/bad/*
    find "$shared/doc" "$shared/doc6" "$shared/bad" -iname '*.doc' 2>/dev/null || true
  elif [ "$kind" = Cod ]; then
    ls "$top"/tests/files/data/cod/*.cod
  elif [ "$kind" = CodPlain ]; then
    # Plain RTF, enciphered by the target itself.
    ls "$top"/tests/files/data/bad/*.rtf
    find "$shared/rtf" -name '*.rtf' 2>/dev/null | head -n 40 || true
  elif [ "$kind" = Sound ]; then
    # Made here: waves of every supported shape and damaged ones, and sound schemes holding them.
    local dir="$build/seeds_Sound"
    mkdir -p "$dir"
    python3 "$top/fuzz/sound_seeds.py" "$dir"
    ls "$dir"/*
  elif [ "$kind" = Wri ]; then
    find "$shared/wri" "$shared/bad" -name '*.wri' 2>/dev/null || true
  elif [ "$kind" = HtmlClip ]; then
    ls "$top"/tests/formats/data/html/*.html
  elif [ "$kind" = Odt ]; then
    find "$shared/odt" "$shared/bad" -name '*.odt' 2>/dev/null || true
  elif [ "$kind" = Storage ]; then
    ls "$top"/tests/platform/data/bad/storage/* "$top"/tests/platform/data/storage/*.cfb
    find "$shared/doc" "$shared/doc6" -name '*.doc' 2>/dev/null || true
  elif [ "$kind" = Docx ]; then
    # Each corpus package whole (first byte 1) and its main part alone (first byte 0).
    local dir="$build/seeds_Docx" f n
    mkdir -p "$dir"
    for f in "$shared"/docx/*/*.docx; do
      [ -e "$f" ] || continue
      n=$(basename "$f" .docx)
      { printf '\001'; cat "$f"; } > "$dir/raw_$n"
      { printf '\000'; unzip -p "$f" word/document.xml 2>/dev/null || true; } > "$dir/doc_$n"
    done
    ls "$dir"/*
  else
    ext=$(echo "$kind" | tr 'A-Z' 'a-z')
    [ "$ext" = jpeg ] && ext=jpg
    ls "$top"/tests/framework/data/bad/*."$ext"
  fi
}

limits="-rss_limit_mb=2048 -malloc_limit_mb=1024"
for kind in $kinds; do
  target="$build/fuzz/fuzz_$kind"
  if [ -n "$seeds" ]; then
    mapfile -t files < <(seed_files "$kind")
    echo "fuzz_$kind: ${#files[@]} seed files"
    if [ ${#files[@]} -eq 0 ]; then
      # Given no files, libFuzzer would fuzz without end.
      echo "fuzz_$kind has no seed files: is the shared corpus beside the tree?"
      exit 1
    fi
    if [ "$mode" = libfuzzer ]; then
      # Given files (not folders), libFuzzer runs each once and stops at the first fault.
      # shellcheck disable=SC2086
      "$target" $limits "${files[@]}" >"$build/seeds_$kind.log" 2>&1 || { cat "$build/seeds_$kind.log"; exit 1; }
    else
      "$target" -runs=0 "${files[@]}"
    fi
  fi
  if [ -n "$seconds" ]; then
    corpus="$build/corpus_$kind"
    mkdir -p "$corpus"
    seed_files "$kind" | while read -r f; do cp "$f" "$corpus"/; done
    if [ "$mode" = libfuzzer ]; then
      # shellcheck disable=SC2086
      "$target" -max_total_time="$seconds" $limits "$corpus"
    else
      "$target" -runs=100000 -seconds="$seconds" "$corpus"
    fi
  fi
done
