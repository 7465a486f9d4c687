# shellcheck shell=bash disable=SC2119,SC2120
# Helpers for the tmux tests of the real program. A test script takes the
# path of the built tomel as $1, sources this file and drives one program in
# a detached 80x25 tmux pane on a server of its own:
#
#   source "$(dirname "$0")/lib.sh"
#   tmux_start "$1"                  # or: tmux_start "$1" LANG=C.UTF-8
#   tmux_wait_for "メインメニュー"
#   tmux_keys Up
#   tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
#   tmux_keys Enter
#   [[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status"
#
# Functions (every wait gives up after $TMUX_WAIT seconds, default 30, and
# then fails the test with the screen shown; all of them work under
# set -euo pipefail):
#   tmux_start BINARY [NAME=VALUE...]
#       Copies BINARY into a fresh directory $TMUX_DIR (the catalogue lives
#       beside the program), writes a quiet KEYWORD.DAT (256 empty CR LF
#       lines) and TOMEL.ENV (00 00 00) there unless TMUX_NO_START_FILES=1,
#       and starts it in an 80x25 pane (TERM=tmux-256color). The program gets
#       no LANG/LC_* but the NAME=VALUE pairs given. The pane stays, with the
#       screen the program left, when the program ends. tmux_stop runs on exit.
#   tmux_start_shell BINARY
#       The same directory, but the pane runs an interactive bash (prompt
#       "$ ") in it, for tests of job control: type "./tomel" there.
#   tmux_restart [NAME=VALUE...]
#       Runs the program again in the same pane and directory (after it ended).
#   tmux_keys KEY...          tmux send-keys (key names such as Up, Enter, C-c)
#   tmux_text TEXT            sends TEXT literally (send-keys -l)
#   tmux_paste TEXT           pastes TEXT as a terminal does (bracketed when
#                             the program asked for it: paste-buffer -p)
#   tmux_screen [-e|-a]       the pane as text, one line per row (-e: with colours;
#                             -a: with the lines scrolled off above)
#   tmux_row N                row N (1..25) of the pane
#   tmux_column TEXT N        display column (from 1) where TEXT starts on row N, or 0
#   tmux_has TEXT             true when TEXT is on the screen now
#   tmux_wait_for TEXT [SECONDS]      waits until TEXT is on the screen
#   tmux_wait_row N TEXT [SECONDS]    waits until row N holds TEXT
#   tmux_wait_gone TEXT [SECONDS]     waits until TEXT has left the screen
#   tmux_wait_menu [SECONDS]  presses Enter on each message that waits for a key
#                             ("何かキーを押して下さい") until the main menu shows
#   tmux_pid                  the program's process id (while it runs)
#   tmux_running              true while the program runs
#   tmux_wait_exit [SECONDS]  waits for the program to end; prints its exit status
#                             (once per run)
#   tmux_exit_screen          the screen as the program left it when it ended
#   tmux_exit_mode NAME       a mode of the terminal as the program left it:
#                             alternate_on, cursor_flag, keypad_flag or
#                             keypad_cursor_flag (0 or 1)
#   tmux_format FORMAT        tmux display -p FORMAT for the pane (#{alternate_on} ...)
#   tmux_escape               sends Esc alone (a key after it is a key of its own;
#                             wait for what the Esc brings)
#   tmux_save_form            from a field of the book form: ESC to the cancel
#                             button, up to the register button, return and Y;
#                             waits for the message that the book is saved
#   tmux_highlighted N        the first stretch of row N in reverse video (the
#                             chosen item or choice), without its colour codes
#   tmux_wait_highlighted N TEXT  waits until tmux_highlighted N is TEXT
#   tmux_cpu_ticks            utime + stime of the program, in clock ticks
#   tmux_read_count           the bytes the program has read so far
#   tmux_wait_read COUNT      waits until the program has read more than COUNT
#                             bytes and waits for input again: it has taken in
#                             the keys sent since tmux_read_count gave COUNT
#                             (for keys that should change nothing on the screen)
#   tmux_fail MESSAGE         prints MESSAGE and the screen to stderr, exits 1
#   tmux_hang_up [SECONDS]    kills the server (the terminal hangs up) and waits for
#                             the program to end; fails (status 1) if it does not
#   tmux_stop                 tmux_hang_up, then removes $TMUX_DIR
#
# TMUX_LOCALE (default C.UTF-8) is the locale of the tmux server, which
# decides how wide tmux draws each character, and of tmux_column's count;
# with LOCPATH it may name a locale made by the test. Neither reaches the
# program.

TMUX_WAIT=${TMUX_WAIT:-30}
TMUX_DIR=
TMUX_STATE=
TMUX_SOCKET=
TMUX_TARGET=tomel:0.0

TMUX_LOCALE=${TMUX_LOCALE:-C.UTF-8}

_tmux() { LC_ALL=$TMUX_LOCALE tmux -u -L "$TMUX_SOCKET" "$@"; }

# Milliseconds since the epoch.
_tmux_now() { date +%s%3N; }

tmux_fail() {
  {
    echo "FAIL: $*"
    if [[ -n $TMUX_SOCKET ]]; then
      echo "---- screen ----"
      tmux_screen 2>/dev/null
      echo "----------------"
    fi
  } >&2
  exit 1
}

# The pane runs the program under a small shell that, once the program has
# ended, notes the screen it left, the terminal's modes and the exit status
# (before tmux writes its "Pane is dead" line, which scrolls the screen).
# tmux may not yet have read the program's last bytes when the program has
# ended: the shell sets the pane's title after them and waits until tmux
# shows it, so that the screen it notes holds everything the program wrote.
_tmux_program_command() {
  # shellcheck disable=SC2016
  printf '%s\0' sh -c '"$@"; s=$?
    m="tomel-ended-$$"; printf "\033]2;%s\007" "$m"; n=0
    while t=$(tmux display-message -p -t "$TMUX_PANE" "#{pane_title}") && [ "$t" != "$m" ] && [ $n -lt 600 ]; do
      n=$((n + 1)); sleep 0.05
    done
    LC_ALL=C.UTF-8 tmux -u capture-pane -p -t "$TMUX_PANE" >"$TOMEL_STATE/exit-screen"
    LC_ALL=C.UTF-8 tmux display-message -p -t "$TMUX_PANE" \
      "alternate_on=#{alternate_on} cursor_flag=#{cursor_flag} keypad_flag=#{keypad_flag} keypad_cursor_flag=#{keypad_cursor_flag}" \
      >"$TOMEL_STATE/exit-modes"
    echo $s >"$TOMEL_STATE/exit-status.tmp"; mv "$TOMEL_STATE/exit-status.tmp" "$TOMEL_STATE/exit-status"' \
    tomel-pane env -u LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE -u LOCPATH -u TOMEL_STATE \
    "$@" "$TMUX_DIR/tomel"
}

# A fresh $TMUX_DIR holding the program (and the quiet start files), the
# state directory and the tmux configuration.
_tmux_prepare() {
  local binary=$1
  [[ -x $binary ]] || { echo "FAIL: no program at '$binary'" >&2; exit 1; }
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
  TMUX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tomel-tmux.XXXXXX")
  TMUX_STATE=$(mktemp -d "${TMPDIR:-/tmp}/tomel-tmux-state.XXXXXX")
  TMUX_SOCKET="tomel-test-$$-$RANDOM"
  trap tmux_stop EXIT
  cp "$binary" "$TMUX_DIR/tomel"
  if [[ ${TMUX_NO_START_FILES:-0} != 1 ]]; then
    local i
    for ((i = 0; i < 256; i++)); do printf '\r\n'; done >"$TMUX_DIR/KEYWORD.DAT"
    printf '\0\0\0' >"$TMUX_DIR/TOMEL.ENV"
  fi
  cat >"$TMUX_STATE/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g default-terminal tmux-256color
set -g escape-time 0
CONF
}

tmux_start() {
  _tmux_prepare "$1"
  shift
  local command=()
  mapfile -d '' command < <(_tmux_program_command "$@")
  _tmux -f "$TMUX_STATE/tmux.conf" \
    new-session -d -s tomel -x 80 -y 25 -c "$TMUX_DIR" -e "TOMEL_STATE=$TMUX_STATE" \
    "${command[@]}" || tmux_fail "tmux did not start"
}

tmux_start_shell() {
  _tmux_prepare "$1"
  _tmux -f "$TMUX_STATE/tmux.conf" new-session -d -s tomel -x 80 -y 25 -c "$TMUX_DIR" \
    env -u LANG -u LC_ALL -u LC_CTYPE PS1='$ ' bash --norc --noprofile -i ||
    tmux_fail "tmux did not start"
  tmux_wait_for '$'
}

tmux_restart() {
  rm -f "$TMUX_STATE"/exit-*
  local command=()
  mapfile -d '' command < <(_tmux_program_command "$@")
  _tmux respawn-pane -k -t "$TMUX_TARGET" -c "$TMUX_DIR" -e "TOMEL_STATE=$TMUX_STATE" \
    "${command[@]}" || tmux_fail "the program did not start again"
}

# Whether process $1 still runs (a zombie has ended).
_tmux_alive() {
  local stat
  [[ -n $1 ]] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# Kills the server: the program's terminal hangs up. Returns 1 when the
# program is still running after $1 seconds (default $TMUX_WAIT).
tmux_hang_up() {
  [[ -n $TMUX_SOCKET ]] || return 0
  local pid socket
  pid=$(tmux_pid 2>/dev/null) || pid=
  socket=$(_tmux display-message -p '#{socket_path}' 2>/dev/null) || socket=
  _tmux kill-server 2>/dev/null || true
  [[ -z $socket ]] || rm -f "$socket"
  TMUX_SOCKET=
  local deadline=$(($(_tmux_now) + ${1:-$TMUX_WAIT} * 1000))
  while _tmux_alive "$pid"; do
    (($(_tmux_now) < deadline)) || return 1
    sleep 0.05
  done
}

tmux_stop() {
  # The hang-up ends the program in order; it may write its files before
  # the directory goes.
  tmux_hang_up || true
  if [[ -n $TMUX_DIR && -d $TMUX_DIR ]]; then
    rm -rf "$TMUX_DIR"
    TMUX_DIR=
  fi
  if [[ -n $TMUX_STATE && -d $TMUX_STATE ]]; then
    rm -rf "$TMUX_STATE"
    TMUX_STATE=
  fi
}

tmux_keys() { _tmux send-keys -t "$TMUX_TARGET" "$@"; }
tmux_text() { _tmux send-keys -t "$TMUX_TARGET" -l "$1"; }
tmux_paste() {
  _tmux set-buffer -b tomel-paste -- "$1"
  _tmux paste-buffer -p -d -b tomel-paste -t "$TMUX_TARGET"
}

tmux_screen() {
  if [[ ${1:-} == -e ]]; then
    _tmux capture-pane -p -e -t "$TMUX_TARGET"
  elif [[ ${1:-} == -a ]]; then
    _tmux capture-pane -p -S - -t "$TMUX_TARGET"
  else
    _tmux capture-pane -p -t "$TMUX_TARGET"
  fi
}

tmux_row() { tmux_screen | sed -n "${1}p"; }

tmux_column() {
  local text=$1 line
  line=$(tmux_row "$2")
  [[ $line == *"$text"* ]] || { echo 0; return; }
  local prefix=${line%%"$text"*}
  echo $(($(printf '%s' "$prefix" | LC_ALL=$TMUX_LOCALE wc -L) + 1))
}

tmux_has() { [[ $(tmux_screen) == *"$1"* ]]; }

tmux_wait_for() {
  local text=$1 deadline=$(($(_tmux_now) + ${2:-$TMUX_WAIT} * 1000))
  until tmux_has "$text"; do
    (($(_tmux_now) < deadline)) || tmux_fail "waited in vain for '$text'"
    sleep 0.05
  done
}

tmux_wait_row() {
  local row=$1 text=$2 deadline=$(($(_tmux_now) + ${3:-$TMUX_WAIT} * 1000))
  until [[ $(tmux_row "$row") == *"$text"* ]]; do
    (($(_tmux_now) < deadline)) || tmux_fail "waited in vain for '$text' on row $row"
    sleep 0.05
  done
}

# Waits until the registration form's title row reads exactly 書　名 and the
# text $1; $2 goes before the failure message.
tmux_wait_title() {
  local want deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
  want=$(sed 's/ *$//' <<<"書　名    $1")
  until [[ $(tmux_row 3) == "$want" ]]; do
    (($(_tmux_now) < deadline)) || tmux_fail "${2:-}the title is not '$1'"
    sleep 0.05
  done
}

tmux_wait_gone() {
  local text=$1 deadline=$(($(_tmux_now) + ${2:-$TMUX_WAIT} * 1000))
  while tmux_has "$text"; do
    (($(_tmux_now) < deadline)) || tmux_fail "'$text' stayed on the screen"
    sleep 0.05
  done
}

tmux_wait_menu() {
  local deadline=$(($(_tmux_now) + ${1:-$TMUX_WAIT} * 1000))
  local message gone read_before
  until [[ $(tmux_row 6) == *"メインメニュー"* ]]; do
    (($(_tmux_now) < deadline)) || tmux_fail "the main menu did not come"
    tmux_running || tmux_fail "the program ended before the main menu"
    # A message on the message row waits for a key: one Enter for it, then
    # wait until it has gone (an Enter too many would open the first item).
    # The same message may come again: then it stays, and the wait ends 2 s
    # after the program has taken the Enter in.
    message=$(tmux_row 24)
    if [[ $message == *"何かキーを押して下さい"* ]]; then
      read_before=$(tmux_read_count)
      tmux_keys Enter
      gone=
      while [[ $(tmux_row 24) == "$message" ]]; do
        (($(_tmux_now) < deadline)) || tmux_fail "the message '$message' did not go"
        if [[ -z $gone ]]; then
          ! _tmux_taken "$read_before" || gone=$(($(_tmux_now) + 2000))
        elif (($(_tmux_now) >= gone)); then
          break
        fi
        sleep 0.05
      done
    fi
    sleep 0.05
  done
}

tmux_format() { _tmux display-message -p -t "$TMUX_TARGET" "$1"; }

# The program's process: the pane's own process, or its child named tomel.
tmux_pid() {
  local pane
  pane=$(tmux_format '#{pane_pid}' 2>/dev/null) || return 0
  [[ -n $pane ]] || return 0
  if [[ $(cat "/proc/$pane/comm" 2>/dev/null) == tomel ]]; then
    echo "$pane"
  else
    pgrep -P "$pane" -x tomel | head -n 1 || true
  fi
}

tmux_running() { [[ -n $(tmux_pid) && ! -e $TMUX_STATE/exit-status ]]; }

# The exit status, as the pane's shell wrote it once the program had ended
# (after the screen and the modes). Until that file is there the program's
# status is not known: tmux's own pane_dead_status would be the shell's.
_tmux_exit_status() {
  [[ -e $TMUX_STATE/exit-status ]] || return 1
  cat "$TMUX_STATE/exit-status"
  rm -f "$TMUX_STATE/exit-status"
}

tmux_wait_exit() {
  local deadline=$(($(_tmux_now) + ${1:-$TMUX_WAIT} * 1000))
  until _tmux_exit_status; do
    (($(_tmux_now) < deadline)) || tmux_fail "the program did not end"
    sleep 0.05
  done
}

# The screen and the terminal's modes as the program left them (after
# tmux_wait_exit; for runs started with tmux_start or tmux_restart).
tmux_exit_screen() { cat "$TMUX_STATE/exit-screen"; }
tmux_exit_mode() {
  local modes
  modes=$(cat "$TMUX_STATE/exit-modes")
  modes=" $modes "
  modes=${modes#* "$1"=}
  echo "${modes%% *}"
}

tmux_cpu_ticks() {
  local stat
  stat=$(cat "/proc/$(tmux_pid)/stat") || tmux_fail "no process"
  stat=${stat##*) }  # the fields after the command name
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

tmux_read_count() {
  local io
  io=$(cat "/proc/$(tmux_pid)/io" 2>/dev/null) || tmux_fail "no process"
  io=${io#*rchar: }
  echo "${io%%$'\n'*}"
}

# The program waits for input in poll(), which returns at once while there
# is input to read; tmux writes the keys of one send-keys in one go.
_tmux_taken() {
  local pid
  pid=$(tmux_pid)
  (($(tmux_read_count) > $1)) && [[ $(cat "/proc/$pid/wchan" 2>/dev/null) == *poll* ]]
}

tmux_wait_read() {
  local deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
  until _tmux_taken "$1"; do
    (($(_tmux_now) < deadline)) || tmux_fail "the program did not take in the keys"
    sleep 0.05
  done
}

# The program takes Esc and whatever key follows it (all but a typed '[' or
# 'O') as two keys, however soon the key comes: no pause is needed, and the
# caller waits for what the Esc brings.
tmux_escape() { tmux_keys Escape; }

tmux_save_form() {
  tmux_escape
  tmux_wait_row 24 "リターンキーを押すと中止します."
  tmux_keys Up
  tmux_wait_row 24 "リターンキーを押すと登録します."
  tmux_keys Enter
  tmux_wait_row 24 "データを保存しますか.(Y/N)"
  tmux_text "Y"
  tmux_wait_row 24 "データ保存終了しました.何かキーを押して下さい."
}

tmux_highlighted() {
  local row
  row=$(tmux_screen -e | sed -n "${1}p")
  [[ $row == *$'\e[7m'* ]] || return 0
  row=${row#*$'\e[7m'}
  row=${row%%$'\e[0m'*}
  sed 's/\x1b\[[0-9;]*m//g' <<<"$row"
}

tmux_wait_highlighted() {
  local deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
  until [[ $(tmux_highlighted "$1") == "$2" ]]; do
    (($(_tmux_now) < deadline)) || tmux_fail "'$2' is not highlighted on row $1: '$(tmux_highlighted "$1")'"
    sleep 0.05
  done
}
