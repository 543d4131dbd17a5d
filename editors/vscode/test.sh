#!/usr/bin/env bash
# Checks the TextMate grammar against the annotated sample files in test/
# with vscode-tmgrammar-test (pinned in test/package-lock.json; installed on
# first use, without the packaging tools).
set -euo pipefail
cd "$(dirname "$0")/test"
if [ ! -d node_modules/vscode-tmgrammar-test ]; then
  npm ci --omit=optional --no-audit --no-fund --loglevel=error
fi
npx --no-install vscode-tmgrammar-test -g ../syntaxes/tevix.tmLanguage.json '*.tvx'
