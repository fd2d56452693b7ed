// The floor for Save As: a bare program that writes the same bytes to a
// file, N times over, with open, write and close. The bytes are read
// before the measured span. Run under `valgrind --tool=callgrind
// --toggle-collect='*MeasuredWrites*'` only the writes are counted.
//
//   write_floor SOURCE TARGET N
//
// Status 0 when every write wrote every byte, 1 otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Kept out of line so that callgrind can collect inside it alone.
[[gnu::noinline]] bool MeasuredWrites(const char* target, const std::string& bytes, long writes) {
  for (long i = 0; i < writes; ++i) {
    int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (close(fd) != 0 || !whole) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  long writes = argc == 4 ? std::strtol(argv[3], &end, 10) : 0;
  if (argc != 4 || end == argv[3] || *end || writes < 1) {
    std::fprintf(stderr, "usage: write_floor SOURCE TARGET N\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "write_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!MeasuredWrites(argv[2], bytes, writes)) {
    std::perror("write_floor");
    return 1;
  }
  std::printf("write_floor: %zu bytes, %ld writes\n", bytes.size(), writes);
  return 0;
}
