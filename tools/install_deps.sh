#!/usr/bin/env bash
# Installs what building, running and testing need (Debian).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
pkgs="cmake ninja-build g++ python3 libopenblas-pthread-dev libacl1-dev libattr1-dev libgtest-dev libgmock-dev libbenchmark-dev gromacs qemu-user openbabel valgrind acl attr bindfs"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
