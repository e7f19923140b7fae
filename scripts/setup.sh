#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, and the
# packages named as arguments (scripts/fuzz.sh adds its compiler that way).
# Idempotent and non-interactive: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache curl ca-certificates clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libsndfile1-dev libsoxr-dev libfftw3-dev libopenblas-dev
  libexttextcat-dev
  libicu-dev libhunspell-dev hunspell-en-us
  libpulse-dev pulseaudio pulseaudio-utils sound-theme-freedesktop
  libglib2.0-dev dbus
  sox
  qt6-base-dev qt6-qpa-plugins libatspi2.0-dev at-spi2-core xvfb x11-xkb-utils
  libx11-dev libxcb1-dev libxfixes-dev libxi-dev libxtst-dev libxss-dev
  xterm
  "$@"
)

# What a setup that ended well leaves for scripts/run.sh's quick check, in
# build/setup.stamp: this script's own hash, then the version of each of its packages. Any
# change of this script (more packages, other downloads) or of a package since makes the check
# run the whole setup again. Written on the way out, after whatever the setup did last.
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
stamp="$(dirname "$(dirname "$self")")/build/setup.stamp"
write_stamp() {
  mkdir -p "$(dirname "$stamp")"
  {
    echo "setup $(sha256sum "$self" | cut -d' ' -f1)"
    dpkg-query -W -f='${Package} ${Version}\n' "${packages[@]}"
  } >"$stamp.new" && mv "$stamp.new" "$stamp"
}
trap 'status=$?; if ((status == 0)); then write_stamp; fi' EXIT

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing and installing them needs root:" >&2
    echo "  ${missing[*]}" >&2
    echo "Run this as root, then run the command again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# sudo does not pass the environment on, so the front end is set on the command itself.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -q
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
