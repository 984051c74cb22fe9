#!/usr/bin/env bash
# The program started from a terminal without a display, as over ssh: asked for help it names its
# switches and exits 0; started to edit it says it cannot open the display and exits non-zero at
# once, writing nothing; started to print to a file it prints. Usage: CommandLineTest.sh PROGRAM
program=$1
. "$(dirname "$0")/../scripts/ScriptTest.sh"

mkdir -p "$work/home" "$work/docs"
run() {
  (cd "$work/docs" && env -u DISPLAY -u QUILLORA_BACKEND HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" timeout 120 "$program" "$@")
}

# Help, by each of its spellings: the switches by both their names, the printing examples.
for switch in --help -h "-?" -H; do
  run "$switch" >"$work/help.txt" 2>"$work/help.err"
  code=$?
  [ "$code" = 0 ] || fail "$switch exited with $code"
  for name in "-p, -Print" "-pt, -PrintTo" "-npd, -NoPrintDialog" "-n, -DontCreateNewDoc" "-r, -Restored" \
              "-m, -Maximized" "-dls, -DontLoadSettings" "-dss, -DontSaveSettings" "-fs, -FullScreen" \
              "-sfn, -SettingsFileName" "-sd, -ShutDown" "-ui, -Uninstall" "quillora -pt "; do
    grep -qF -- "$name" "$work/help.txt" || fail "$switch: the usage text lacks \"$name\""
  done
  [ ! -s "$work/help.err" ] || fail "$switch wrote errors: $(cat "$work/help.err")"
done
[ ! -e "$work/home/config" ] || fail "asking for help made the settings folder"

# No display: the reason on standard error and a non-zero exit well within the time limit, with
# no settings or user folders made.
start=$(date +%s%N)
run letter.rtf >/dev/null 2>"$work/nodisplay.err"
code=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$code" != 0 ] && [ "$code" != 124 ] || fail "without a display the program exited with $code"
# A busy two-core machine takes about 3 s; a program that waits for a display is ended at 120 s.
[ "$elapsed" -lt 30000 ] || fail "without a display the program took $elapsed ms to end"
grep -q "cannot open the display" "$work/nodisplay.err" || fail "no reason given: $(cat "$work/nodisplay.err")"
[ ! -e "$work/home/config" ] || fail "the run without a display made the settings folder"
[ ! -e "$work/home/Documents" ] || fail "the run without a display made the user's folder"

# A display that cannot be reached ends the same way.
(cd "$work/docs" && env -u QUILLORA_BACKEND DISPLAY=:4711 HOME="$work/home" timeout 120 "$program" >/dev/null \
  2>"$work/unreachable.err")
code=$?
[ "$code" != 0 ] && [ "$code" != 124 ] || fail "with an unreachable display the program exited with $code"
grep -q "cannot open the" "$work/unreachable.err" || fail "no reason given: $(cat "$work/unreachable.err")"

# Printing to a printer that writes a file needs no display: the PDF named on the command line.
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 First page.\\page Second page.\\par}' \
  >"$work/docs/file.rtf"
run -pt file.rtf "Print to PDF file" "" "$work/out.pdf" >"$work/print.log" 2>&1
code=$?
[ "$code" = 0 ] || { cat "$work/print.log" >&2; fail "the print run exited with $code"; }
[ -s "$work/out.pdf" ] || fail "the print run wrote no out.pdf"
head -c 5 "$work/out.pdf" 2>/dev/null | grep -q "%PDF-" || fail "out.pdf is no PDF"
# The same through the unreachable display.
(cd "$work/docs" && env -u QUILLORA_BACKEND DISPLAY=:4711 HOME="$work/home" timeout 120 "$program" \
  -pt file.rtf "Print to PDF file" "" "$work/out2.pdf" >/dev/null 2>&1)
[ -s "$work/out2.pdf" ] || fail "with an unreachable display the print run wrote no PDF"

[ "$failures" = 0 ]
