#!/usr/bin/env bash
# Installs what the build needs (when run as root), then configures and builds Fenwyn
# in ./build. Sourced by demo.sh and test.sh; safe to run again.
set -euo pipefail

FENWYN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FENWYN_BUILD="$FENWYN_ROOT/build"
FENWYN_PACKAGES=(g++ make cmake qt6-base-dev libgtest-dev)
FENWYN_QT5_PACKAGES=(qtbase5-dev)
FENWYN_BUILD_QT5="$FENWYN_ROOT/build-qt5"

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$package"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Please install these packages first (as root): apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Arguments: the build directory, the QtCore major version, then the targets to build
# (all when none).
build_fenwyn_in() {
    local build=$1 qt=$2
    shift 2
    local targets=()
    [ "$#" -gt 0 ] && targets=(--target "$@")
    cmake -S "$FENWYN_ROOT" -B "$build" -DFENWYN_QT_VERSION="$qt" -DFENWYN_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
}

# The usual build: QtCore 6 in ./build.
build_fenwyn() { build_fenwyn_in "$FENWYN_BUILD" 6 "$@"; }
