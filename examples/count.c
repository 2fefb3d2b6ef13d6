/* Counting up and down in one loop: up + down stays n, so the error is unreachable. */
void errorFn(void);
extern int __VERIFIER_nondet_int(void);

int main(void) {
  int n = __VERIFIER_nondet_int();
  int i = 0, up = 0, down = n;
  if (n < 0) return 0;
  while (i < n) {
    i++;
    up++;
    down--;
  }
  if (up + down != n) errorFn();
  return 0;
}
