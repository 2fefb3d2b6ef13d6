#!/usr/bin/env bash
# kavlo on the C sample programs and on command-line edge cases.
# $1: build directory, $2: shared directory.
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/lib/shared.sh"
# Without the shared folder only the command-line cases run.
bench=()
optional_shared "$2" bench/c '*.c' && bench=("$shared"/bench/c/*.c)
kavlo=$build/frontend/kavlo
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bad() { echo "FAIL: $*"; fail=1; }

if [ ! -x "$kavlo" ]; then
  echo "kavlo not built: $kavlo"
  exit 1
fi

# Runs kavlo in $tmp with the given arguments; sets out, err, rc.
run() {
  (cd "$tmp" && "$kavlo" "$@" >"$tmp/out" 2>"$tmp/err")
  rc=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

# A writer-missing failure is accepted until the rule-file writer exists; then the rule
# file must begin with its header.
check_writer_outcome() {
  local name=$1 drux=$2
  if [ "$rc" = 0 ]; then
    head -1 "$drux" | grep -qx ':- multifile' || bad "$name: rule file without header"
  elif [ "$rc" = 2 ]; then
    grep -q 'rule-file writer not available' <<<"$err" || bad "$name: status 2 without writer notice: $err"
    grep -q '^Fatal error: exception ' <<<"$err" || bad "$name: no fatal-error line"
    [ -s "$drux" ] && bad "$name: the writer-missing failure left a non-empty rule file"
  else
    bad "$name: status $rc"
  fi
}

for src in "${bench[@]}"; do
  stem=$(basename "$src")
  cp "$src" "$tmp/$stem"

  # Numeric-data mode: a C file that gcc accepts, and no pipeline output.
  run --to-numptr "$stem"
  [ "$rc" = 0 ] || bad "$stem --to-numptr: status $rc: $err"
  if [ -f "$tmp/$stem.numptr.c" ]; then
    gcc -m32 -fsyntax-only "$tmp/$stem.numptr.c" 2>"$tmp/gcc.err" || bad "$stem: gcc rejects the numptr output: $(head -5 "$tmp/gcc.err")"
    grep -q '^int NONDET' "$tmp/$stem.numptr.c" || bad "$stem: NONDET missing"
  else
    bad "$stem: no .numptr.c written"
  fi
  grep -q '^processing ' <<<"$out" && bad "$stem --to-numptr printed a processing line"
  [ -e "$tmp/$stem.drux" ] && bad "$stem --to-numptr wrote a rule file"

  # Rule-file mode: the pipeline's lines in order.
  run "$stem"
  first=$(sed -n 1p <<<"$out")
  [[ "$first" == "Using CIL "* ]] || bad "$stem: banner missing: $first"
  order=$(grep -n -e '^processing ' -e '^Computing points-to sets' -e '^Read Global variables per function:' \
                  -e '^Write Global variables per function:' -e '^kavlo: ' <<<"$out" | cut -d: -f2- | cut -c1-12)
  expected=$(printf '%s\n' "processing $stem" "Computing points-to sets" "Read Global variables per function:" \
                     "Write Global variables per function:" "kavlo: $stem.drux" | cut -c1-12)
  [ "$order" = "$expected" ] || bad "$stem: progress lines out of order:"$'\n'"$order"
  grep -qx "processing $stem" <<<"$out" || bad "$stem: processing line"
  grep -qx "kavlo: $stem.drux" <<<"$out" || bad "$stem: kavlo line"
  grep -q '^main: ' <<<"$out" || bad "$stem: no summary line for main"
  [ -f "$tmp/$stem.drux" ] || bad "$stem: rule file not left behind"
  check_writer_outcome "$stem" "$tmp/$stem.drux"
  rm -f "$tmp/$stem"*
done

# --- command line ---------------------------------------------------------------------
printf 'int g;\nint main(void) { g = 1; return 0; }\n' >"$tmp/prog.c"

run
[ "$rc" = 1 ] || bad "no argument: status $rc"
[ "$(tail -1 "$tmp/out")" = "main file [options]" ] || bad "no argument: usage line"
[[ "$(head -1 "$tmp/out")" == "Using CIL "* ]] || bad "no argument: banner"

run -help
[ "$rc" = 0 ] || bad "-help: status $rc"
grep -qx '  --keep-all-globals don'"'"'t filter out unused globals from functions' "$tmp/out" || bad "-help: option list"
grep -qx '  --help  Display this list of options' "$tmp/out" || bad "-help: --help line"
[ -z "$err" ] || bad "-help wrote to stderr"

run -x prog.c
[ "$rc" = 2 ] || bad "-x: status $rc"
[ "$(head -1 "$tmp/err")" = "$kavlo: unknown option \`-x'." ] || bad "-x: message: $(head -1 "$tmp/err")"
grep -qx 'main file \[options\]' "$tmp/err" || bad "-x: help on stderr"
[ -e "$tmp/prog.c.drux" ] && bad "-x created a file"

cp "$tmp/prog.c" "$tmp/b.c"
run --keepdiseq nosuch.c b.c
grep -qx 'processing b.c' <<<"$out" || bad "last file does not count"
[ -e "$tmp/nosuch.c.drux" ] && bad "first file was used"
rm -f "$tmp"/b.c*

mkdir -p "$tmp/dir" && cp "$tmp/prog.c" "$tmp/dir/prog.c"
run dir/prog.c
grep -qx 'processing dir/prog.c' <<<"$out" || bad "dir/prog.c: processing line"
grep -qx 'kavlo: dir/prog.c.drux' <<<"$out" || bad "dir/prog.c: kavlo line"
[ -f "$tmp/dir/prog.c.drux" ] || bad "dir/prog.c: rule file not next to the input"

run --to-numptr --keep-all-globals prog.c
[ "$rc" = 0 ] || bad "numptr: status $rc"
grep -q -e '^processing' -e '^Computing points-to' <<<"$out" && bad "numptr printed pipeline lines"
[ -f "$tmp/prog.c.numptr.c" ] && [ ! -e "$tmp/prog.c.drux" ] || bad "numptr: wrong files"

run --keep-all-globals prog.c
grep -q 'Global variables per function' <<<"$out" && bad "--keep-all-globals printed tables"

run prog.c
plain_out=$out plain_err=$err plain_rc=$rc
cp "$tmp/prog.c.drux" "$tmp/plain.drux"
run --keepdiseq prog.c
[ "$out|$err|$rc" = "$plain_out|$plain_err|$plain_rc" ] || bad "--keepdiseq changed the run"
cmp -s "$tmp/prog.c.drux" "$tmp/plain.drux" || bad "--keepdiseq changed the rule file"

# Numeric-data mode on C that uses what the reduction drops: type names, structs,
# enumerations, function pointers, arrays, strings, a struct-returning function and a
# function called before its definition. The printed C must still be accepted.
cat >"$tmp/mixed.c" <<'CEOF'
typedef int myint;
typedef unsigned int u32;
struct S { int f; struct S *next; };
enum E { RED, GREEN };
enum E ge = GREEN;
int gi = RED;
struct S gs;
int *gp = &gs.f;
myint gt = 3;
int gar[3];
int *pa = gar;
extern int ext;
int (*fp)(int);
void later(int a, char *s);
struct S mk(void) { struct S s; s.f = 1; return s; }
myint twice(myint a) { return a * 2; }
u32 *ptr(u32 *p) { return p; }
int check(struct S *a, int b) { return a->f + b; }
int main(void) {
  myint t = 1; enum E e = RED; int x; char *str = "abc"; double d = 1.5; float fl;
  struct S *sp = &gs;
  x = e; e = x;
  later(x, str);
  later(x, "lit");
  x = fp(3);
  fp = twice;
  x = (*fp)(x);
  x = twice(t);
  x = check(sp, x);
  x = ext;
  gar[1] = 2;
  x = sizeof(struct S);
  fl = d;
  if (sp->next->f) x = 1;
  switch (e) { case RED: x = 2; break; default: x = 3; }
  __asm__("nop");
  return mk().f + x;
}
void later(int a, char *s) { a = a + 1; }
CEOF
run --to-numptr mixed.c
[ "$rc" = 0 ] || bad "mixed.c --to-numptr: status $rc: $err"
gcc -m32 -fsyntax-only "$tmp/mixed.c.numptr.c" 2>"$tmp/gcc.err" || bad "mixed.c: gcc rejects the numptr output: $(grep error "$tmp/gcc.err" | head -5)"

# A program that allocates once gets its field accesses flattened, named after the
# block; the pipeline runs through.
cat >"$tmp/list.c" <<'CEOF'
void *malloc(unsigned int n);
struct node { int val; struct node *next; };
int main(void) {
  struct node *p = malloc(sizeof(struct node));
  p->val = 1; p->next = p;
  return p->next->val;
}
CEOF
run list.c
grep -q '^main: .*malloc_4_val' <<<"$out" || bad "list.c: flattened p->next->val (the block's val) not in main's summary: $out"
check_writer_outcome list.c "$tmp/list.c.drux"
# A second allocation in another function turns flattening off; two in one function do not.
sed 's/^int main(void) {$/void *other(void) { return malloc(4); }\nint main(void) {/' "$tmp/list.c" >"$tmp/list2.c"
run list2.c
grep -q 'malloc_[0-9]*_val' <<<"$out" && bad "list2.c: flattened although malloc is mentioned in two functions"
sed 's/^  return p->next->val;$/  p->next = malloc(8);\n  return p->next->val;/' "$tmp/list.c" >"$tmp/list3.c"
run list3.c
grep -q '^main: .*malloc_4_val' <<<"$out" || bad "list3.c: not flattened with both mentions in main: $out"

run nosuch.c
[ "$rc" = 2 ] || bad "missing file: status $rc"
grep -q '^Fatal error: exception ' <<<"$err" || bad "missing file: message: $err"

run --instrument
[ "$rc" = 2 ] || bad "options without file: status $rc"

mkdir -p "$tmp/sub.c"
run sub.c
[ "$rc" = 2 ] || bad "directory as input: status $rc"
grep -q '^Fatal error: exception .*sub.c' <<<"$err" || bad "directory as input: message: $err"
[ -e "$tmp/sub.c.drux" ] && bad "directory as input: rule file written"

# A long operator chain needs a deep stack in the lowering and the passes.
{
  printf 'int main(void) { int x = 1; x = x'
  for _ in $(seq 1 8000); do printf ' + x'; done
  printf '; return x; }\n'
} >"$tmp/deep.c"
for mode in "" --to-numptr; do
  run $mode deep.c
  case $rc in
    0) ;;
    2) grep -q '^Fatal error: exception ' <<<"$err" || bad "deep.c $mode: status 2 without a message" ;;
    *) bad "deep.c $mode: status $rc" ;;
  esac
done

# Unparsable C: the problem and its line, status 2, and the rule file is not created
# before parsing.
printf 'int main(void) {\n  int x = ;\n  return x;\n}\n' >"$tmp/broken.c"
run broken.c
[ "$rc" = 2 ] || bad "broken C: status $rc"
grep -q '^Fatal error: exception .*2' <<<"$err" || bad "broken C: no line in message: $err"
[ -e "$tmp/broken.c.drux" ] && bad "broken C: rule file created before parsing"

exit $fail
