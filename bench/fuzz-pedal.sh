#!/usr/bin/env bash
# Fuzzes the foot pedal's report descriptor parser and button decode for 60 seconds (VL4_FUZZ_SECONDS); the last
# line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" pedal 8192
