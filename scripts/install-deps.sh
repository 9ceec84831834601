#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and silent when
# everything is already present; otherwise runs apt-get (as root, or via sudo).
set -euo pipefail

packages=(
  build-essential
  cmake
  g++
  make
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libcli11-dev
  qt6-base-dev
  qt6-charts-dev
  libqt6opengl6-dev
  clang
  libclang-rt-14-dev
  libfann-dev
  fonts-liberation
  python3-onnx
  gcc-avr
  avr-libc
  simavr
  arduino-builder
  arduino-core-avr
  gcc-arm-none-eabi
  libnewlib-arm-none-eabi
  qemu-system-arm
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js runs ONNX Runtime in the tests; the machine's own, or Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

install_onnxruntime() {
  # ONNX Runtime for Node.js from the npm registry, its prebuilt library
  # only (no install scripts), pinned, inside the tree and ignored by git.
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/.deps/onnx"
  [ -f "$dir/node_modules/onnxruntime-node/package.json" ] && return 0
  mkdir -p "$dir"
  echo "install-deps: installing onnxruntime-node into $dir" >&2
  (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund --silent onnxruntime-node@1.31.1 >&2)
}

if [ ${#missing[@]} -eq 0 ]; then
  install_onnxruntime
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: missing packages (${missing[*]}) and not root; install them as root." >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >&2
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
install_onnxruntime
