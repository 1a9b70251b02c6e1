#!/usr/bin/env bash
# Redraws the window's pictures in src/window/pic/ from tools/picgen/picgen.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O1 tools/picgen/picgen.cpp -o "$work/picgen" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/picgen" src/window/pic
