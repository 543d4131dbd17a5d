#!/usr/bin/env bash
# Installs what building and testing tevix needs, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v acme >/dev/null || need+=(acme)
# docs/library.md is made from lib/ by scripts/library_doc.py.
command -v python3 >/dev/null || need+=(python3)
# The man pages are checked with man --warnings (which runs groff).
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
# lld links the tevix program with its code in the order of src/driver/tevix.order.
command -v ld.lld >/dev/null || need+=(lld)
# FAT16 card images for the tests of the MMC64/FAT16 library.
command -v mkfs.fat >/dev/null || [ -x /usr/sbin/mkfs.fat ] || need+=(dosfstools)
command -v mcopy >/dev/null || need+=(mtools)
command -v sfdisk >/dev/null || [ -x /usr/sbin/sfdisk ] || need+=(fdisk)
[ -f /usr/include/fmt/printf.h ] || need+=(libfmt-dev)
# PNG pictures of the screen (tevix-run --screenshot).
[ -f /usr/include/png.h ] || need+=(libpng-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
# JSON for the debug information, tevix-run's debug adapter and the language server (tevix lsp).
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# callgrind_annotate reads the profiler's output back in the tests.
command -v callgrind_annotate >/dev/null || need+=(valgrind)
# The editor tests: Neovim's LSP client drives tevix lsp; npm installs the
# TextMate grammar checker (editors/vscode/test.sh) and the debug adapter's
# session tests' client library.
command -v nvim >/dev/null || need+=(neovim)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
# scripts/naming.sh checks and applies the naming rules with clang-tidy.
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v clang-apply-replacements >/dev/null || need+=(clang-tidy)
python3 -c 'import yaml' 2>/dev/null || need+=(python3-yaml)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
