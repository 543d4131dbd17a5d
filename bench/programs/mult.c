/* mult: the sum of 100 products of 16-bit words (a from 7 up by 3, b from
   40000 down by 111), the low words added up; the sum goes to $c000. */
int main(void) {
  unsigned a = 7, b = 40000u, sum = 0;
  unsigned char n;
  for (n = 1; n <= 100; ++n) {
    sum += a * b;
    a += 3;
    b -= 111;
  }
  *(unsigned*)0xc000 = sum;
  return 0;
}
