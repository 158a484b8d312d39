#!/usr/bin/env bash
# Regenerates the golden screens of MERLIST's option form from the built
# programs, on the demo store the test makes (300 copies, seed 7, today
# 11-28-1992):
#   scripts/regen_merlist_form_golden.sh [build-dir]
# A changed golden file is a reviewed change: compare every changed screen with
# the form's layout, character by character and colour by colour, before
# committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_form_golden_from_program.sh" merlist tests/golden/merlist_form "${1:-build}" \
  "page_1:" "page_2:{Esc}"
