/* strlen: the length of a 250-character string at $4000, measured 20
   times with the library's strlen; the length goes to $c000. */
#include <string.h>

#define S ((char*)0x4000)

int main(void) {
  unsigned char i;
  unsigned len = 0;
  for (i = 0; i < 250; ++i) S[i] = 65;
  S[250] = 0;
  for (i = 1; i <= 20; ++i) len = strlen(S);
  *(unsigned*)0xc000 = len;
  return 0;
}
