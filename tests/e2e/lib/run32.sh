# Sourced by the end-to-end scripts that run programs built with gcc -m32. Some kernels do
# not execute 32-bit x86 programs; there they run under qemu-i386 (user mode emulation,
# installed by scripts/setup.sh). A machine that can do neither fails the script: a check
# against gcc that cannot run gcc's programs would pass having checked nothing.
#
#   . "$(dirname "$0")/lib/run32.sh"
#   find_run32 "$tmp"            # sets $run32: empty (run directly) or qemu-i386
#   timeout 5 $run32 ./a.out     # unquoted, so that an empty $run32 drops out

# find_run32 DIR: builds a probe in DIR and tries both ways of running it.
find_run32() {
  local dir=$1
  printf 'int main(void) { return sizeof(void *) == 4 ? 7 : 1; }\n' >"$dir/probe32.c"
  if ! gcc -m32 -o "$dir/probe32" "$dir/probe32.c" 2>"$dir/probe32.err"; then
    echo "gcc -m32 cannot build a program (scripts/setup.sh installs gcc-multilib): $(head -1 "$dir/probe32.err")"
    exit 1
  fi
  run32=""
  "$dir/probe32" 2>/dev/null
  [ $? = 7 ] && return
  if command -v qemu-i386 >/dev/null; then
    run32=qemu-i386
    qemu-i386 "$dir/probe32" 2>/dev/null
    [ $? = 7 ] && return
  fi
  echo "this machine runs 32-bit x86 programs neither directly nor under qemu-i386" \
    "(scripts/setup.sh installs qemu-user)"
  exit 1
}
