#!/usr/bin/env bash
# Fuzzes the decode path (any bytes under each audio extension, 10 s limit per input) for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" decode 65536 -timeout=10
