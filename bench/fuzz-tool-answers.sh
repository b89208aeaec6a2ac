#!/usr/bin/env bash
# Fuzzes the readers of the downloader tool's answers and addresses for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" tool-answers 16384
