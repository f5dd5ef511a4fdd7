// Prints the stored form of a password, for the tests' control.ini.
#include <cstdio>
#include <cstring>

#include "password/password.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char buf[64] = "";
  strncpy(buf, argv[1], sizeof buf - 1);
  ScramblePassword(buf);
  fputs(buf, stdout);
  return 0;
}
