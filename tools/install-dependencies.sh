#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then fetches
# and verifies the standard Faust library texts. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config ccache git ca-certificates
    juce-modules-source faust libfaust2 faust-common
    libgtest-dev googletest libbenchmark-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libgl-dev libglu1-mesa-dev
    libcurl4-openssl-dev xvfb xauth mesa-utils libgl1-mesa-dri xclip xdotool openbox
    fonts-lato fonts-inter fonts-dejavu-core fonts-ebgaramond fonts-wqy-zenhei
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

# Node.js may come from another repository that bundles npm; only ask Debian when absent.
command -v node > /dev/null || missing+=(nodejs)
command -v npm > /dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -x tools/fetch-faust-libraries.sh ]; then
    tools/fetch-faust-libraries.sh
fi
