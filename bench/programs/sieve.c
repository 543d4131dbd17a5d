/* sieve: the sieve of Eratosthenes over 8192 flags at $4000, flag i
   standing for the odd number 2i+3; the count of primes goes to $c000. */
#define SIZE 8192
#define FLAGS ((unsigned char*)0x4000)

int main(void) {
  unsigned i, k, prime, count = 0;
  for (i = 0; i < SIZE; ++i) FLAGS[i] = 1;
  for (i = 0; i < SIZE; ++i) {
    if (FLAGS[i] == 1) {
      prime = i + i + 3;
      for (k = i + prime; k < SIZE; k += prime) FLAGS[k] = 0;
      ++count;
    }
  }
  *(unsigned*)0xc000 = count;
  return 0;
}
