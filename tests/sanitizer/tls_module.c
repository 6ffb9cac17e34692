/* A library with a small dynamic TLS block, loaded with dlopen as Mesa's driver is. */
__thread char block[40];

char* touchBlock(void) {
  block[0] = 1;
  return block;
}
