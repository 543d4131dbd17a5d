#!/usr/bin/env bash
# Packages the extension into tevix-VERSION.vsix in this folder with vsce
# (pinned in package-lock.json). Install it with
#   code --install-extension editors/vscode/tevix-*.vsix
set -euo pipefail
cd "$(dirname "$0")"
npm ci --omit=optional --no-audit --no-fund --loglevel=error
npx --no-install vsce package --allow-missing-repository --skip-license "$@"
