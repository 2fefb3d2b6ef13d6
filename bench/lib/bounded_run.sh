# Sourced by the scale benchmarks: one run bounded by a time-out ($limit seconds) and an
# address-space limit ($memory_mb), so a build that does not scale shows as a limit
# instead of taking the machine. Needs $tmp (a scratch folder) and GNU time.
#
# bounded_run OUT COMMAND...: runs COMMAND in $tmp, standard output to OUT, standard error
# to $tmp/err; sets secs (wall seconds), rss_mb (peak resident) and status.
bounded_run() {
  local out=$1
  shift
  (cd "$tmp" && ulimit -v $((memory_mb * 1024)) &&
    /usr/bin/time -f '%e %M' -o "$tmp/time" timeout -k 2 "$limit" "$@" >"$out" 2>"$tmp/err")
  status=$?
  read -r secs rss_kb < <(tail -1 "$tmp/time" 2>/dev/null || echo "- 0")
  rss_mb=$(( ${rss_kb:-0} / 1024 ))
}
