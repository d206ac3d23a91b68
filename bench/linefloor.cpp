// The floor of any line-oriented reader: reads each file named in large blocks and counts
// its line ends with memchr, nothing more. bench/run times it beside kavrell on the same
// files, so a ratio to it says how far a run is from the cost of just passing over the text.
//
//   linefloor FILE...   prints the number of line ends

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char> buffer(size_t{1} << 20);
  unsigned long long lines = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0) {
        std::perror(argv[i]);
        return 1;
      }
      if (got == 0) break;
      const char* at = buffer.data();
      const char* const end = at + got;
      for (;;) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (at == nullptr) break;
        ++lines;
        ++at;
      }
    }
    close(fd);
  }
  std::printf("%llu\n", lines);
  return 0;
}
