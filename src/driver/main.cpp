#include <cstdio>

int main() {
  std::puts("kavrell: under construction");
  return 2;
}
