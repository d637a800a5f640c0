#!/usr/bin/env bash
# Installs the distribution packages the project needs, only those missing,
# without questions. Fast when everything is there already.
#   scripts/setup.sh             what the Linux build and its tests need
#   scripts/setup.sh --windows   also the Windows cross build and Wine for its tests
set -euo pipefail

windows=0
for argument in "$@"; do
  case "$argument" in
    --windows) windows=1 ;;
    *) echo "setup: unknown option $argument" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake g++ g++-multilib   # compiler; multilib checks the 32-bit record layouts
  libsqlite3-dev                           # registry hive, calibration records
  libpq-dev                                # calibration records on a site's PostgreSQL server
  postgresql                               # the records tests start a server of their own
  libncurses-dev                           # terminal dialogs
  tmux                                     # terminal tests: the dialogs, the progress line of fci
  libgtest-dev libgmock-dev                # tests
  libbenchmark-dev                         # benchmarks
  nlohmann-json3-dev libcli11-dev          # host and hvcsim command lines and JSON files
  python3 python3-serial                   # independent serial client for simulator tests
  pkg-config                               # the install test builds the C example with fciclient.pc
  python3-setuptools python3-pip python3-venv  # pip install ./python, the package over libfciclient
  python3-pytest                           # the Python package's tests
  python3-jsonschema                       # every --json document checked against schemas/
  chromium                                 # the report test opens and prints the certificate headless
  poppler-utils                            # pdftotext and pdftoppm: the certificate's pages read back, one drawn for the README
  clang-format                             # CI checks the layout of the C++ files (.clang-format)
  time                                     # GNU time: the benchmark reads each command's peak memory
)
if ((windows)); then
  packages+=(
    mingw-w64 mingw-w64-tools    # the cross compilers for i686 and x86_64, windres, widl
    googletest                   # GoogleTest's sources, built by the cross compilers for the unit suites
    libwine-dev                  # the IDL files (unknwn.idl, oaidl.idl) the type library imports
    wine wine64 wine32:i386      # runs both modules and fci.exe in the Windows tests
    xvfb xdotool imagemagick     # an X server for the property dialogs, finding and closing them, screenshots
    wixl msitools                # the MSI installers built from WiX sources, their tables read back
  )
fi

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
# The 32-bit Wine runs the 32-bit module; its packages are of the i386 architecture.
if ((windows)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
