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
    build-essential clang cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
    juce-modules-source libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev \
    libxinerama-dev libxcursor-dev libjpeg-dev libpng-dev zlib1g-dev libc-ares-dev libssl-dev \
    ca-certificates openssl fontconfig-config fonts-dejavu-core xvfb xauth x11-apps x11-utils ccache dpkg-dev

# Debian's curl source (with its patches, which carry the security fixes) for
# the c-ares libcurl the build makes; fetched here so that configuring a build
# folder never needs the network. Fetched again only when Debian's version moves.
curl_source=/usr/local/src/zelvox/curl
curl_dsc="$(apt-get source --print-uris curl | awk '$2 ~ /^curl_.*\.dsc$/ { print $2; exit }')"
if [ -z "$curl_dsc" ]; then
    echo "install-deps: apt knows no source package for curl (deb-src entries missing?)" >&2
    exit 1
fi
if [ ! -f "$curl_source/$curl_dsc" ]; then
    fetch="$(mktemp -d)" && chmod 755 "$fetch"
    (cd "$fetch" && apt-get source --download-only -q -o APT::Sandbox::User=root curl)
    rm -rf "$curl_source" && mkdir -p "$(dirname "$curl_source")"
    mv "$fetch" "$curl_source"
fi
