/* copy: 4 KiB copied from $4000 to $5000 with the library's memcpy; the
   first 256 bytes of the source are filled with 0, 1, 2, ... first. */
#include <string.h>

#define SRC ((unsigned char*)0x4000)

int main(void) {
  unsigned char i = 0;
  do {
    SRC[i] = i;
  } while (++i != 0);
  memcpy((void*)0x5000, SRC, 4096);
  return 0;
}
