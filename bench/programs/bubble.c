/* bubble: bubble sort of 256 bytes at $4000, filled with 13, 110, 207, ...
   (steps of 97, every byte value once). */
#define DATA ((unsigned char*)0x4000)

int main(void) {
  unsigned char i = 0, j, x, y, last, v = 13;
  do {
    DATA[i] = v;
    v += 97;
  } while (++i != 0);
  for (last = 255; last > 0; --last) {
    for (j = 0; j < last; ++j) {
      x = DATA[j];
      y = DATA[j + 1];
      if (x > y) {
        DATA[j] = y;
        DATA[j + 1] = x;
      }
    }
  }
  return 0;
}
