#!/usr/bin/env bash
# Fuzzes the reader of the capture helper's stream for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" capture-stream 300000
