#!/usr/bin/env bash
# The installed program (cmake --install into a temporary prefix) started
# in a tmux pane with a temporary HOME, as a new user starts it: it opens
# the catalogue in ~/.local/share/tomel, makes it, and writes nothing into
# its bin directory. A bin directory that holds a catalogue keeps it, and
# TOMEL_DIR names the catalogue in every case.
# Usage: test_installed.sh path/to/tomel (in its build directory)
set -euo pipefail

source "$(dirname "$0")/lib.sh"

binary=${1:?usage: test_installed.sh path/to/tomel}
TMUX_NO_START_FILES=1 tmux_start_shell "$binary"
work=$TMUX_DIR
cmake --install "$(dirname "$binary")" --prefix "$work/prefix" >/dev/null ||
  tmux_fail "cmake --install failed"
bin=$work/prefix/bin
[[ -x $bin/tomel ]] || tmux_fail "no installed program"
mkdir "$work/home"

start() {  # environment assignments for the program
  tmux_keys C-l
  tmux_text "env -u XDG_DATA_HOME -u TOMEL_DIR HOME=$work/home $* $bin/tomel; echo \"status=\$?\""
  tmux_keys Enter
}
menu_and_leave() {
  tmux_wait_menu
  tmux_keys Up Enter
  tmux_wait_for "status=0"
}

# First run: the dictionary and options are missing; both are written when
# it ends, in the data home.
start
tmux_wait_for "$work/home/.local/share/tomel/BK_TITL.DAT"
menu_and_leave
[[ $(ls -A "$bin") == tomel ]] || tmux_fail "written into bin: $(ls -A "$bin")"
for f in KEYWORD.DAT TOMEL.ENV; do
  [[ -f $work/home/.local/share/tomel/$f ]] || tmux_fail "no $f in the data home"
done

# XDG_DATA_HOME moves the data home.
start "XDG_DATA_HOME=$work/xdg"
tmux_wait_for "$work/xdg/tomel/BK_TITL.DAT"
menu_and_leave
[[ -f $work/xdg/tomel/TOMEL.ENV ]] || tmux_fail "no TOMEL.ENV in XDG_DATA_HOME"

# TOMEL_DIR in every case.
start "TOMEL_DIR=$work/mine"
tmux_wait_for "$work/mine/BK_TITL.DAT"
menu_and_leave
[[ -f $work/mine/TOMEL.ENV ]] || tmux_fail "no TOMEL.ENV in TOMEL_DIR"

# A bin directory with a catalogue in it opens that one, as before.
cp "$work/mine/KEYWORD.DAT" "$work/mine/TOMEL.ENV" "$bin/"
start
menu_and_leave
[[ $(tmux_screen -a) == *"$bin/BK_TITL.DAT"* ]] || tmux_fail "the listing does not name bin"
[[ $(ls -A "$work/home/.local/share/tomel" | sort | tr '\n' ' ') == "KEYWORD.DAT TOMEL.ENV " ]] ||
  tmux_fail "the data home changed"
rm "$bin/KEYWORD.DAT" "$bin/TOMEL.ENV"

# Without a home (no HOME, and a user the system does not know, so none
# from the password file) there is nowhere to keep the catalogue: the
# program says so and fails, the tools with the status of a file trouble.
if [[ $(id -u) == 0 ]]; then
  chmod 755 "$work"
  homeless() {
    env -u HOME -u XDG_DATA_HOME -u TOMEL_DIR \
      setpriv --reuid=4242 --regid=4242 --clear-groups "$bin/tomel" "$@" 2>&1 </dev/null
  }
  status=0
  out=$(homeless) || status=$?
  [[ $status == 1 && $out == *"HOME is not set"* ]] ||
    tmux_fail "without a home: status $status, said: $out"
  status=0
  out=$(homeless export) || status=$?
  [[ $status == 3 && $out == *"HOME is not set"* ]] ||
    tmux_fail "export without a home: status $status, said: $out"
  [[ ! -e $bin/BK_TITL.DAT ]] || tmux_fail "written into bin without a home"
fi
echo "PASS"
