#!/usr/bin/env bash
# "cmake --install" into an empty prefix (its path with a blank), then what the desktop and a new
# user get from it: the layout, a valid desktop entry naming the installed program, icons of every
# size, the MIME package and the association the desktop reads from them; and the installed
# program printing a two-page document to PDF from its command line, with no window, exiting 0,
# keeping its settings in the XDG config home only. Usage: InstallTest.sh BUILD_FOLDER
build=$1
. "$(dirname "$0")/../scripts/ScriptTest.sh"

prefix="$work/the prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

[ -x "$prefix/bin/quillora" ] || fail "no program in bin"
if [ -f "$build/Hyphenation.dat" ]; then
  [ -f "$prefix/share/quillora/Hyphenation.dat" ] || fail "no hyphenation data in share/quillora"
fi
if [ -d "$build/spellcheck" ]; then
  [ -f "$prefix/share/quillora/spellcheck/english.zlx" ] || fail "no word lists in share/quillora/spellcheck"
  # The folder's files are copied into the user's spellcheck folder: only what the spellchecker
  # reads stands there, the word lists' licences in a folder below.
  for file in "$prefix/share/quillora/spellcheck"/*; do
    case "$file" in
      *.qsk|*.zlx|*/licences) ;;
      *) fail "share/quillora/spellcheck holds ${file##*/}, which a user's spellcheck folder would receive" ;;
    esac
  done
  [ -f "$prefix/share/quillora/spellcheck/licences/copyright-wamerican.txt" ] || fail "no word list licence installed"
fi

# The help pages, every one the source folder has, where the installed program opens them.
diff -r "$(dirname "$0")/../../resources/help" "$prefix/share/quillora/help/en/help" >"$work/help.diff" 2>&1 ||
  { cat "$work/help.diff" >&2; fail "share/quillora/help/en/help differs from resources/help"; }

entry="$prefix/share/applications/quillora.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry does not validate"
fi
grep -qxF "Exec=\"$prefix/bin/quillora\" %F" "$entry" || fail "the entry does not start the installed program"
grep -q "^MimeType=.*application/vnd.oasis.opendocument.text;" "$entry" || fail "the entry does not open .odt files"

# Every icon size, as a PNG picture of that size.
for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/quillora mimetypes/application-x-quillora-project mimetypes/application-x-quillora-encrypted; do
    png="$prefix/share/icons/hicolor/${size}x${size}/$icon.png"
    shown=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "none")' "$png" 2>/dev/null)
    [ "$shown" = "${size}x${size}" ] || fail "$png is ${shown:-missing}"
  done
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/quillora.svg" ] || fail "no scalable icon"
grep -q '<glob pattern="\*.odt"/>' "$prefix/share/mime/packages/quillora.xml" || fail "the MIME package lacks .odt"

# A desktop that reads the prefix's data (no other program there) opens ODF text with us. The
# desktop's script splits its folder list at blanks: this prefix has none.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
if command -v xdg-mime >/dev/null && command -v update-desktop-database >/dev/null; then
  plain="$work/prefix"
  cmake --install "$build" --prefix "$plain" >/dev/null 2>&1 || fail "cmake --install into $plain"
  answer=$(XDG_DATA_DIRS="$plain/share" XDG_CURRENT_DESKTOP= DE= xdg-mime query default \
           application/vnd.oasis.opendocument.text 2>/dev/null)
  [ "$answer" = quillora.desktop ] || fail "xdg-mime names \"$answer\" for ODF text"
fi

# Printing from the command line, headless: the PDF beside the document, one page a page.
mkdir -p "$work/docs" "$work/home"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 First page.\\page Second page.\\par}' >"$work/docs/x.rtf"
(cd "$work/docs" && env -u DISPLAY HOME="$work/home" QUILLORA_BACKEND=headless \
  timeout 120 "$prefix/bin/quillora" -pt x.rtf "Print to PDF file" -npd >"$work/run.log" 2>&1)
code=$?
[ "$code" = 0 ] || { cat "$work/run.log" >&2; fail "the print run exited with $code"; }
if [ -f "$work/docs/x.pdf" ]; then
  if command -v qpdf >/dev/null; then
    pages=$(qpdf --show-npages "$work/docs/x.pdf")
    [ "$pages" = 2 ] || fail "x.pdf has $pages pages, not 2"
  fi
else
  fail "no x.pdf beside the document"
fi
# Settings and the registry live in one folder of the config home, private to the user.
for home in "$work/home/.config" "$work/config" "$work/data"; do
  [ ! -e "$home/Quillora" ] || fail "a folder $home/Quillora was made"
done
for file in $(find "$work/config" -type f 2>/dev/null); do
  mode=$(stat -c %a "$file")
  [ "$mode" = 600 ] || fail "$file has mode $mode"
done

[ "$failures" = 0 ]
