#!/usr/bin/env bash
# What the other scripts share: the packages the build needs, installing them (when run
# as root), and configuring and building Fenwyn against a given QtCore. Sourced, not run.
set -euo pipefail

FENWYN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034 # for the scripts that source this one
FENWYN_PACKAGES=(g++ make cmake qt6-base-dev libgtest-dev)
# shellcheck disable=SC2034 # for the scripts that source this one
FENWYN_QT5_PACKAGES=(qtbase5-dev)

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

# The build directory for a QtCore major version: ./build for 6, ./build-qt5 for 5.
build_dir() {
    if [ "$1" = 5 ]; then echo "$FENWYN_ROOT/build-qt5"; else echo "$FENWYN_ROOT/build"; fi
}

# configure_and_build DIRECTORY [CMAKE_ARGUMENT...] [-- TARGET...]: configures Fenwyn in
# the build directory DIRECTORY with those arguments (CMake's own lines not shown), then
# builds the targets named, or everything, on every processor. Every script that builds
# Fenwyn builds it through this.
configure_and_build() {
    local directory=$1 arguments=() targets=()
    shift
    while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
        arguments+=("$1")
        shift
    done
    [ "$#" -gt 0 ] && shift
    [ "$#" -gt 0 ] && targets=(--target "$@")
    cmake -S "$FENWYN_ROOT" -B "$directory" "${arguments[@]}" >/dev/null
    cmake --build "$directory" --parallel "$(nproc)" "${targets[@]}"
}

# build_fenwyn QT [TARGET...]: the build with the tests against QtCore QT (5 or 6), in
# build_dir's directory; the targets named, or everything.
build_fenwyn() {
    local qt=$1
    shift
    configure_and_build "$(build_dir "$qt")" -DFENWYN_QT_VERSION="$qt" -DFENWYN_BUILD_TESTS=ON -- "$@"
}

# The version of the tool and its packages, as project() in CMakeLists.txt gives it.
project_version() {
    sed -nE 's/^project\(fenwyn VERSION ([0-9.]+)[ )].*/\1/p' "$FENWYN_ROOT/CMakeLists.txt"
}

# Whether the tree is a git clone (or worktree) of its own, not a copy below another one.
is_git_clone() {
    command -v git >/dev/null &&
        [ "$(git -C "$FENWYN_ROOT" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$FENWYN_ROOT" && pwd -P)" ]
}

# The time every file of a package carries, so that one commit gives the same bytes
# whenever it is built: SOURCE_DATE_EPOCH when it is set, else the time of the commit
# checked out, else (a tree without git history, such as an unpacked source archive,
# whose files carry the commit's time) the newest modification time of the tree's files
# outside the build directories.
source_date_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif is_git_clone; then
        git -C "$FENWYN_ROOT" log -1 --format=%ct
    else
        find "$FENWYN_ROOT" -mindepth 1 \( -name 'build*' -o -name packages -o -name '.*' \) -prune -o \
            -type f -printf '%T@\n' | sort -n | tail -n 1 | cut -d. -f1
    fi
}

# Gives TREE what a package that is the same bytes for the same commit needs of its files:
# the permission bits 755 for directories and for each program named (relative to TREE),
# 644 for every other file, and every entry the time of source_date_epoch.
stamp_package_tree() {
    local tree=$1 epoch program
    shift
    epoch=$(source_date_epoch)
    find "$tree" -type d -exec chmod 755 {} +
    find "$tree" -type f -exec chmod 644 {} +
    for program in "$@"; do
        chmod 755 "$tree/$program"
    done
    find "$tree" -exec touch -h -d "@$epoch" {} +
}
