#!/usr/bin/env bash
# Fuzzes the project and portable project readers for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" project 16384
