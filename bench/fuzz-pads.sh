#!/usr/bin/env bash
# Fuzzes the pad page text reader for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" pads 16384
