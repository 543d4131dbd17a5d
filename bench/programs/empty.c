/* empty: a program that does nothing, the cost of starting and ending. */
int main(void) {
  *(unsigned*)0xc000 = 0;
  return 0;
}
