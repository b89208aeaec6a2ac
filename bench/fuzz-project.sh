#!/usr/bin/env bash
# Fuzzes the project and portable project readers for 60 seconds (VL4_FUZZ_SECONDS), and plays a little of
# each project read through the real player; an input that takes over 20 s (a hung player) counts as a crash.
# The last line is the result.
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz-run.sh" project 16384 -timeout=20
