# Sourced by the test scripts: `stage NAME COMMAND...` runs one stage of the test command and
# prints its wall-clock duration when it ends, passed or failed. The outermost script that sources
# this prints every stage's time once more when it exits, nested scripts' stages included.
# `stages_passed` tells whether every stage so far passed: a script can run all its stages, so one
# run reports every failure, and still fail at its end.
if [ -z "${STAGE_TIMES_FILE:-}" ]; then
  STAGE_TIMES_FILE=$(mktemp "${TMPDIR:-/tmp}/stage-times-XXXXXX")
  export STAGE_TIMES_FILE
  stage_times_started=$(date +%s)
  stage_summary() {
    local status=$?
    echo "== stage times (wall clock)"
    cat "$STAGE_TIMES_FILE"
    printf '%6d s  %s\n' "$(($(date +%s) - stage_times_started))" "in all"
    rm -f "$STAGE_TIMES_FILE"
    return "$status"
  }
  trap stage_summary EXIT
fi

stage_failures=0
stages_passed() { [ "$stage_failures" -eq 0 ]; }

stage() {
  local name=$1 start status=0 outcome=
  shift
  local depth=${STAGE_DEPTH:-0}
  start=$(date +%s)
  echo "== $name"
  export STAGE_DEPTH=$((depth + 1))
  "$@" || status=$?
  STAGE_DEPTH=$depth
  [ "$status" -eq 0 ] || outcome=", FAILED (exit $status)"
  local seconds=$(($(date +%s) - start))
  # A nested stage is indented under the one that runs it (listed after it, as it ends first).
  printf '%6d s  %*s%s%s\n' "$seconds" $((depth * 2)) '' "$name" "$outcome" >>"$STAGE_TIMES_FILE"
  echo "== $name: ${seconds} s$outcome"
  [ "$status" -eq 0 ] || stage_failures=$((stage_failures + 1))
  return "$status"
}
