#!/usr/bin/env bash
# Fuzzes the CD rip readers (database entries, CD-Text, cue sheets, TOC files) for 60 seconds (VL4_FUZZ_SECONDS), no input taking over 10 seconds; the last line is the result.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# What libcdio itself leaks on a file it gives up on is not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../scripts/lsan.supp:print_suppressions=0}"
exec "$here/fuzz-run.sh" cd 16384 -timeout=10
