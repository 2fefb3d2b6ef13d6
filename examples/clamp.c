/* A clamp whose upper bound is off by one: the check below fails for v = 101. */
void errorFn(void);
extern int __VERIFIER_nondet_int(void);

int clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi + 1) return hi;
  return v;
}

int main(void) {
  int r = clamp(__VERIFIER_nondet_int(), 0, 100);
  if (r > 100) errorFn();
  return 0;
}
