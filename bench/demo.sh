#!/usr/bin/env bash
# The main job: the bench host runs the meters through the real Kavorel.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash cmake/wine-run.sh --xvfb out/bin/kvhost.exe demo "$@"
