#!/usr/bin/env bash
# Builds a static libcurl with the c-ares resolver and OpenSSL 3 from Debian's
# curl source package. The assistant's HTTPS exchange refuses any libcurl whose
# name lookups can block a cancel (Debian's own uses the threaded resolver).
# Usage: build-curl.sh PREFIX SOURCE   (does nothing when PREFIX already holds the build)
# SOURCE holds the source package scripts/install-deps.sh fetched (curl_*.dsc and
# its archives); building needs no network.
set -euo pipefail
prefix="$1"
source_dir="$2"
if [ -f "$prefix/lib/libcurl.a" ] && [ -f "$prefix/include/curl/curl.h" ]; then
    exit 0
fi
dsc="$(ls "$source_dir"/curl_*.dsc 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$dsc" ]; then
    echo "build-curl: no curl source package in $source_dir; run scripts/install-deps.sh (as root) first" >&2
    exit 1
fi
work="$prefix.src"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
# Debian's patches carry its security fixes, so they are applied.
dpkg-source -x "$dsc" src >/dev/null
cd src
./configure --prefix="$prefix" \
    --enable-ares --with-openssl --disable-shared --enable-static --with-pic \
    --without-ca-bundle --without-ca-path --with-ca-fallback \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
    --disable-tftp --disable-pop3 --disable-imap --disable-smtp --disable-gopher \
    --disable-mqtt --disable-manual --disable-docs \
    --without-libpsl --without-libidn2 --without-librtmp --without-libssh2 \
    --without-nghttp2 --without-brotli --without-zstd --without-gssapi \
    --without-nghttp3 --without-ngtcp2 >configure.log 2>&1 || { tail -40 configure.log; exit 1; }
make -j"$(nproc)" -C lib >make.log 2>&1 || { tail -40 make.log; exit 1; }
make -C lib install >/dev/null
make -C include install >/dev/null
install -D -m 644 libcurl.pc "$prefix/lib/pkgconfig/libcurl.pc"
cd / && rm -rf "$work"
