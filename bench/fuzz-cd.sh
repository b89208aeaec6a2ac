#!/usr/bin/env bash
# Fuzzes the CD rip readers (database entries, CD-Text, cue sheets, TOC files) for 60 seconds (VL4_FUZZ_SECONDS); the last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" cd 16384
