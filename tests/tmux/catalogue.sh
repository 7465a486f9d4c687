# shellcheck shell=bash
# For the tmux tests that work on a stored catalogue: sourced after lib.sh.
#
#   tmux_start_catalogue BINARY
#       Starts the program once on the quiet start files and ends it, then
#       writes the catalogue of catalogue_fixture.py beside it and a copy of
#       it into $CATALOGUE_BEFORE, and starts the program again on it (the
#       run counts nine books); waits for the main menu.
#   catalogue_check [CHANGE...]
#       Fails the test unless the record files are the first ones with
#       exactly these changes (see catalogue_fixture.py).
#   tmux_row_has N TEXT       true when row N holds TEXT now

CATALOGUE_FIXTURE="$(dirname "${BASH_SOURCE[0]}")/catalogue_fixture.py"
CATALOGUE_BEFORE=

tmux_start_catalogue() {
  tmux_start "$1"
  CATALOGUE_BEFORE=$(mktemp -d "${TMPDIR:-/tmp}/tomel-before.XXXXXX")
  trap 'rm -rf "$CATALOGUE_BEFORE"; tmux_stop' EXIT
  tmux_wait_for "メインメニュー"
  tmux_keys Up Enter
  [[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status of the run before the catalogue"
  python3 "$CATALOGUE_FIXTURE" "$TMUX_DIR"
  python3 "$CATALOGUE_FIXTURE" "$CATALOGUE_BEFORE"
  tmux_restart
  tmux_wait_for "メインメニュー"
}

catalogue_check() {
  python3 "$CATALOGUE_FIXTURE" check "$CATALOGUE_BEFORE" "$TMUX_DIR" "$@" ||
    tmux_fail "the record files hold other changes than: ${*:-none}"
}


tmux_row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }
