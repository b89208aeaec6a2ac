#!/usr/bin/env bash
# Fuzzes the reader of the converter's progress lines for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" import-progress 4096
