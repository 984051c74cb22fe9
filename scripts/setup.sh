#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building and running the program
# need, and with --tests also those only the tests use. Safe to run again: it installs nothing
# when everything is there, and never prompts. QUILLORA_NO_SETUP=1 skips it.
set -euo pipefail
if [ "${QUILLORA_NO_SETUP:-}" = 1 ]; then
  exit 0
fi

build_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev googletest
  zlib1g-dev libjpeg-dev libhunspell-dev libicu-dev icu-devtools
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxcursor-dev
  libxkbcommon-dev libxkbcommon-x11-dev xkb-data
  libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libcups2-dev libasound2-dev libcurl4-openssl-dev libssl-dev
  librsvg2-bin python3
  fonts-liberation2 fonts-dejavu gsfonts fonts-crosextra-carlito fonts-crosextra-caladea
  wamerican wbritish wfrench hunspell hunspell-en-us scowl hunspell-de-de hunspell-tools
  shared-mime-info adwaita-icon-theme hicolor-icon-theme
  desktop-file-utils xdg-utils
  hyphen-en-us hyphen-de hyphen-fr hyphen-es
)
# Only the tests use these: checkers and converters of our output, the X server they drive,
# the fuzzing compiler and the benchmarks.
test_packages=(
  libbenchmark-dev clang
  unzip pngcheck emf2svg libwmf-bin libreoffice-writer-nogui
  xvfb xdotool x11-xkb-utils xclip openbox python3-olefile
  qpdf poppler-utils libxml2-utils python3-docx
  wngerman unicode-data tidy
  epubcheck openjdk-17-jdk-headless
  # Faces the text tests fall back to for Arabic, Hebrew, Indic, Thai, Chinese and emoji.
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)

packages=("${build_packages[@]}")
if [ "${1:-}" = --tests ]; then
  packages+=("${test_packages[@]}")
fi

# One query for every package: those installed, one a line.
declare -A installed=()
while read -r name; do
  installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
         awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Root rights without asking for a password, or a clear word of what to do.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    {
      echo "These Debian packages are missing: ${missing[*]}"
      echo "Installing them needs root rights, which this user cannot take without a password."
      echo "Install them as root with:"
      echo "  apt-get install --no-install-recommends ${missing[*]}"
      echo "or set QUILLORA_NO_SETUP=1 to skip this step."
    } >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
