#!/usr/bin/env bash
# Regenerates the golden screens of MOVLIST's listing form from the built
# programs, on the demo store the test makes (300 copies, seed 7, today
# 11-28-1992):
#   scripts/regen_movlist_form_golden.sh [build-dir]
# A changed golden file is a reviewed change: compare every changed screen with
# the form's layout, character by character, before committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_form_golden_from_program.sh" movlist tests/golden/movlist_form "${1:-build}" \
  "page_1:" "page_2:{Esc}" "list_1:{F5}" "list_2:{F6}" "list_3:{F7}" \
  "list_4:{F8}" "list_5:{F9}"
