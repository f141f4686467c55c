# shellcheck shell=bash
# Runs one shell function on each of a list of items side by side, at most
# a given number at a time, and reports every one: the benchmark smoke run in
# scripts/test and the fuzz runs in scripts/fuzz. Sourced, not run.

# run_parallel JOBS OUTDIR FUNC ITEM...
#   Runs `FUNC ITEM` for every ITEM, each in a background shell of its own
#   with the caller's options, at most JOBS at a time; a run's output goes
#   to OUTDIR/ITEM.verdict. Once all have ended, prints every verdict in the
#   items' order and sets the array parallel_failed to the items whose run
#   did not end with exit code 0 (a failure, a signal, or no end at all).
#   Call it as a plain command, not in an `if`, `!`, `&&` or `||`: there
#   the shell turns `set -e` off in the runs too, and a run whose command
#   fails halfway would go on to report success.
run_parallel() {
  local jobs=$1 outdir=$2 func=$3 item errexit=+e pids=()
  shift 3
  [[ $- == *e* ]] && errexit=-e
  parallel_failed=()
  for item in "$@"; do
    # Bounded by the shell's running jobs, counted afresh: a run that ends
    # by a signal may never be reported to `wait -n`.
    while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do
      wait -n || true
    done
    rm -f "$outdir/$item.status"
    _parallel_one "$errexit" "$func" "$item" "$outdir/$item" &
    pids+=($!)
  done
  # Runs already ended and reported are no longer the shell's jobs: waiting
  # for them says so, which is no news here.
  wait "${pids[@]}" 2>/dev/null || true
  for item in "$@"; do
    cat "$outdir/$item.verdict"
    [ "$(cat "$outdir/$item.status" 2>/dev/null)" = 0 ] || parallel_failed+=("$item")
  done
}

# One run of run_parallel: `$2 $3` with errexit as $1, its output into
# $4.verdict and its exit code into $4.status. The run goes in a subshell
# of its own so that its exit code can be written whether it ends by a
# return, by `set -e` or by a signal.
_parallel_one() {
  set +e
  (
    set "$1"
    "$2" "$3"
  ) >"$4.verdict" 2>&1
  echo $? >"$4.status"
}
