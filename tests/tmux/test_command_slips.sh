#!/usr/bin/env bash
# A mistyped command typed in a terminal: `tomel exprot` is a usage error
# that names export and makes no directory; `tomel ./exprot` makes the new
# catalogue.
# Usage: test_command_slips.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"

tmux_start_shell "${1:?usage: test_command_slips.sh path/to/tomel}"
work=$TMUX_DIR

tmux_text './tomel exprot; echo "status=$?"'
tmux_keys Enter
tmux_wait_for "status=2"
tmux_has "tomel: unknown command 'exprot'; did you mean 'export'?" || tmux_fail "no hint"
tmux_has "tomel: a new catalogue is made by giving a path: tomel ./exprot" ||
  tmux_fail "no word on how to make a catalogue"
[[ ! -e $work/exprot ]] || tmux_fail "a directory exprot was made"

tmux_keys C-l
tmux_text './tomel ./exprot; echo "status=$?"'
tmux_keys Enter
tmux_wait_menu
tmux_keys Up Enter
tmux_wait_for "status=0"
[[ -f $work/exprot/TOMEL.ENV ]] || tmux_fail "./exprot was not made"
echo "PASS"
