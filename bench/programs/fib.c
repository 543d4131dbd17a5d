/* fib: the 24th Fibonacci number (46368) in 16-bit words, computed 100
   times; the result goes to $c000. */
int main(void) {
  unsigned a, b, t;
  unsigned char n, rep;
  for (rep = 1; rep <= 100; ++rep) {
    a = 0;
    b = 1;
    for (n = 1; n <= 24; ++n) {
      t = a + b;
      a = b;
      b = t;
    }
  }
  *(unsigned*)0xc000 = a;
  return 0;
}
