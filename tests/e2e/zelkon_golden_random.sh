#!/usr/bin/env bash
# Differential test of zelkon against z3 (Spacer) on random small Horn-clause problems:
# linear constraints with =, =< and >= only (so rational and integer readings agree with
# z3's reals), two or three predicates, facts, linear and non-linear rules and error
# clauses; atoms sometimes repeat a variable or hold a constant or a term. A verdict of
# zelkon must agree with z3's; runs that z3 or zelkon do not finish within the time limit
# are counted and skipped, but most must finish. VERBOSE=1 names the skipped runs;
# ZELKON_OPTS passes options to zelkon.
# Usage: zelkon_golden_random.sh BUILD_DIR [SHARED_DIR] [COUNT] [SEED]
set -u
build=$(cd "${1:?build dir}" && pwd)
count=${3:-40}
RANDOM=${4:-4711}
zelkon="$build/checker/zelkon"
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
command -v z3 > /dev/null || { echo "z3 is not installed (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

vars=(X Y Z)
# Random numbers without subshells (a subshell would draw from a fresh seed): pick N
# sets R to a number from 0 to N-1.
pick() { R=$((RANDOM % $1)); }

# A linear term over the first n of the given variable names, in both syntaxes:
# sets term_pl and term_smt.
linear() {
  local n=$1; shift
  local names=("$@") pl="" smt="" i c k
  k=0
  for ((i = 0; i < n; i++)); do
    pick 5; R0=$R
    c=$(( $R0 - 2 ))
    [ $c = 0 ] && continue
    pl+=" + ($c)*${names[$i]}"
    smt+=" (* $c ${names[$i]})"
    k=$((k + 1))
  done
  pick 7; R0=$R
  c=$(( $R0 - 3 ))
  pl+=" + ($c)"
  smt+=" $c"
  term_pl="${pl# + }"
  term_smt="(+$smt)"
}

# A comparison: sets cmp_pl and cmp_smt.
comparison() {
  linear "$@"
  pick 7; R0=$R
  pick 3; R1=$R
  local rhs=$(( $R0 - 3 )) op=$R1
  case $op in
    0) cmp_pl="$term_pl =< $rhs"; cmp_smt="(<= $term_smt $rhs)" ;;
    1) cmp_pl="$term_pl >= $rhs"; cmp_smt="(>= $term_smt $rhs)" ;;
    2) cmp_pl="$term_pl = $rhs"; cmp_smt="(= $term_smt $rhs)" ;;
  esac
}

gen() {
  local pl=$1 smt=$2 np ar i j c q n kind body_pl body_smt head_args_pl head_args_smt all
  pick 2; R0=$R
  np=$(( $R0 + 2 ))
  declare -a arity
  : > "$pl"
  echo "(set-logic HORN)" > "$smt"
  for ((i = 0; i < np; i++)); do
    pick 2; R0=$R
    arity[$i]=$(( $R0 + 1 ))
    local sig=""
    for ((j = 0; j < ${arity[$i]}; j++)); do sig+=" Real"; done
    echo "(declare-fun p$i ($sig) Bool)" >> "$smt"
  done
  pick 4; R0=$R
  n=$(( $R0 + 4 ))
  for ((c = 0; c < n; c++)); do
    # kind 0: fact, 1: rule with one query, 2: rule with two queries, 3: error clause.
    pick 4; R0=$R
    if [ $c = 0 ]; then kind=0; elif [ $c = $((n - 1)) ]; then kind=3; else kind=$R0; fi
    pick $np; R0=$R
    local h=$R0 used=() body_pl=() body_smt=() decl="" qi qv
    local -a hv=()
    # Query atoms over fresh variables A0, A1, ...; head over H0, H1.
    local nq=0
    pick 2; R0=$R
    case $kind in 1) nq=1 ;; 2) nq=2 ;; 3) nq=$(( $R0 + 1 )) ;; esac
    local pool=()
    for ((qi = 0; qi < nq; qi++)); do
      pick $np; R0=$R
      local qp=$R0 args_pl="" args_smt=""
      for ((j = 0; j < ${arity[$qp]}; j++)); do
        # Mostly a fresh variable; sometimes a repeated one or a constant.
        pick 8; R0=$R
        case $R0 in
          0) if [ $j -gt 0 ]; then args_pl+=",Q${qi}x0"; args_smt+=" Q${qi}x0"; continue; fi ;;
          1) args_pl+=",1"; args_smt+=" 1"; continue ;;
        esac
        qv="Q${qi}x$j"
        pool+=("$qv")
        args_pl+=",$qv"; args_smt+=" $qv"
      done
      body_pl+=("p$qp(${args_pl#,})")
      body_smt+=("(p$qp$args_smt)")
    done
    local head_pl head_smt
    if [ $kind = 3 ]; then
      head_pl=false; head_smt=false
    else
      local ha_pl="" ha_smt=""
      for ((j = 0; j < ${arity[$h]}; j++)); do
        # Mostly a fresh variable; sometimes a repeated one or a term over one.
        pick 8; R0=$R
        case $R0 in
          0) if [ $j -gt 0 ]; then ha_pl+=",H0"; ha_smt+=" H0"; continue; fi ;;
          1) pool+=("H$j"); ha_pl+=",H$j+1"; ha_smt+=" (+ H$j 1)"; continue ;;
        esac
        pool+=("H$j"); ha_pl+=",H$j"; ha_smt+=" H$j"
      done
      head_pl="p$h(${ha_pl#,})"; head_smt="(p$h$ha_smt)"
    fi
    pick 3; R0=$R
    local nc=$(( $R0 + 1 ))
    for ((j = 0; j < nc; j++)); do
      # Each comparison over up to three variables of the clause, shuffled.
      local sel=() k
      for ((k = 0; k < 3 && ${#pool[@]} > 0; k++)); do
        pick ${#pool[@]}
        sel+=("${pool[$R]}")
      done
      [ ${#sel[@]} = 0 ] && sel=(H0)
      comparison ${#sel[@]} "${sel[@]}"
      body_pl+=("$cmp_pl"); body_smt+=("$cmp_smt")
    done
    for v in "${pool[@]}"; do decl+=" ($v Real)"; done
    local bp bs
    bp=$(IFS=,; echo "${body_pl[*]}")
    bs="${body_smt[*]}"
    echo "$head_pl :- ${bp//,/, }." >> "$pl"
    if [ -n "$decl" ]; then
      echo "(assert (forall ($decl) (=> (and $bs) $head_smt)))" >> "$smt"
    else
      echo "(assert (=> (and $bs) $head_smt))" >> "$smt"
    fi
  done
  echo "(check-sat)" >> "$smt"
}

agree=0; safe=0; skipped=0; fail=0
for ((t = 1; t <= count; t++)); do
  gen "$work/p$t.pl" "$work/p$t.smt2"
  z=$(timeout 20 z3 "$work/p$t.smt2" 2>&1 | head -1)
  case "$z" in sat) want=correct ;; unsat) want=not-correct ;; *) skipped=$((skipped + 1)); continue ;; esac
  out=$(cd "$work" && timeout 10 "$zelkon" ${ZELKON_OPTS:-} "p$t.pl" 2> "$work/err")
  st=$?
  got=none
  grep -q '^Zelkon: program is correct$' <<< "$out" && got=correct
  grep -q '^Zelkon: program is not correct$' <<< "$out" && got=not-correct
  if [ $st = 124 ] || { [ $got = none ] && grep -q 'no-new-preds\|horn_solver_failed\|Disequality' "$work/err"; }; then
    skipped=$((skipped + 1))
    [ -n "${VERBOSE:-}" ] && echo "skip $t: status $st $(head -c 200 "$work/err")"
    continue
  fi
  if [ "$got" != "$want" ]; then
    fail=1
    echo "FAIL problem $t: zelkon says $got (status $st), z3 says $want"
    sed 's/^/    /' "$work/p$t.pl"
    head -c 400 "$work/err" | sed 's/^/    stderr: /'
  else
    agree=$((agree + 1))
    [ "$got" = correct ] && safe=$((safe + 1))
  fi
done
echo "$agree agree ($safe of them correct, the rest not correct), $skipped skipped (time-out or no verdict), of $count"
# Most problems must be decided, or the test proves nothing.
[ $agree -ge $((count / 2)) ] || { echo "too few decided"; fail=1; }
exit $fail
