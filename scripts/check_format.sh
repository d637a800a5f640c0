#!/usr/bin/env bash
# Fails when a C++ file of the repository is not laid out as .clang-format says, naming the
# places; `clang-format -i FILE` lays one out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "check_format: every C++ file follows .clang-format"
