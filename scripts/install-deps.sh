#!/usr/bin/env bash
# Installs everything a fresh Debian 12 needs to build, run and test ZelVox+ (as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# Debian's curl source is needed to build the c-ares libcurl; add deb-src entries
# mirroring the binary ones.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ 2>/dev/null && \
   ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            > /etc/apt/sources.list.d/zelvox-src.sources
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/zelvox-src.list
    fi
fi
apt-get update -q
apt-get install -y -q \
    build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
    juce-modules-source libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev \
    libxinerama-dev libxcursor-dev libjpeg-dev libpng-dev zlib1g-dev libc-ares-dev libssl-dev \
    ca-certificates openssl fontconfig-config fonts-dejavu-core xvfb xauth x11-apps x11-utils ccache dpkg-dev
