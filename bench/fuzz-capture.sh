#!/usr/bin/env bash
# Fuzzes the capture engine's packet parser for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" capture 65536
