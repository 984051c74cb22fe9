#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Safe to run again: it installs nothing when everything is there, and never prompts.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libjpeg-dev libhunspell-dev libicu-dev icu-devtools
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxcursor-dev
  libxkbcommon-dev libxkbcommon-x11-dev xkb-data
  libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libcups2-dev libasound2-dev libcurl4-openssl-dev libssl-dev
  librsvg2-bin python3 clang
  fonts-liberation2 fonts-dejavu gsfonts fonts-crosextra-carlito fonts-crosextra-caladea
  unzip pngcheck emf2svg libwmf-bin libreoffice-writer-nogui
  xvfb xdotool x11-xkb-utils xclip python3-olefile
  qpdf poppler-utils libxml2-utils python3-docx
  wamerican wbritish wfrench hunspell hunspell-en-us scowl hunspell-de-de wngerman
  hunspell-tools
  shared-mime-info adwaita-icon-theme hicolor-icon-theme
  unicode-data
  tidy
  epubcheck openjdk-17-jdk-headless
  desktop-file-utils xdg-utils
  hyphen-en-us hyphen-de hyphen-fr hyphen-es
  # Faces the text tests fall back to for Arabic, Hebrew, Indic, Thai, Chinese and emoji.
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)

# One query for every package: those installed, one a line.
declare -A installed=()
while read -r name; do
  installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${build_packages[@]}" 2>/dev/null |
         awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${build_packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
