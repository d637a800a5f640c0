#!/usr/bin/env bash
# Installs the distribution packages the project needs, only those missing,
# without questions. Fast when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake g++ g++-multilib   # compiler; multilib checks the 32-bit record layouts
  libsqlite3-dev                           # registry hive
  libncurses-dev                           # terminal dialogs
  tmux                                     # terminal test of the dialogs
  libgtest-dev libgmock-dev                # tests
  libbenchmark-dev                         # benchmarks
  nlohmann-json3-dev libcli11-dev          # host command line and JSON files
  python3 python3-serial                   # independent serial client for simulator tests
  chromium                                 # the report test opens and prints the certificate headless
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
