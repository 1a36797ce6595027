// Writes a synthetic zone file: count star records, the same for the same
// kind, count and seed on every machine.
//
//   make_zone [--full-range | --edges] COUNT FILE [SEED]
//   make_zone --help
//
// Records are catalogue-like by default; --full-range makes any 44 bytes,
// --edges the correction's hardest cases beside fields at their extremes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synthetic_records.h"

namespace {

enum class record_kind { catalogue, full_range, edges };

constexpr const char* usage_text =
    "usage: make_zone [--full-range | --edges] COUNT FILE [SEED]\n"
    "Writes COUNT synthetic star records of 44 bytes to FILE, the same for\n"
    "the same kind, COUNT and SEED (default 1) on every machine.\n"
    "  COUNT and SEED are whole numbers of 0 or more\n"
    "  --full-range  any 44 bytes, instead of catalogue-like records\n"
    "  --edges       the correction's hardest cases beside fields at their extremes\n";

int usage() {
  (void)std::fputs(usage_text, stderr);
  return 2;
}

// The file could not be made or written: why, as the system says it.
int failed(const char* file) {
  (void)std::fprintf(stderr, "make_zone: %s: %s\n", file, std::strerror(errno));
  return 1;
}

// A whole number of 0 or more, written in full in decimal.
bool read_number(const char* text, uint64_t& number) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  number = std::strtoull(text, &end, 10);
  return *end == '\0' && errno == 0;
}

void make(record_kind kind, random_source& random, int64_t number, unsigned char* record) {
  switch (kind) {
    case record_kind::catalogue:
      make_record(random, number, record);
      break;
    case record_kind::full_range:
      make_full_range_record(random, record);
      break;
    case record_kind::edges:
      make_edge_record(random, number, record);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    return std::fputs(usage_text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  record_kind kind = record_kind::catalogue;
  if (argc > 1 && std::strcmp(argv[1], "--full-range") == 0) kind = record_kind::full_range;
  if (argc > 1 && std::strcmp(argv[1], "--edges") == 0) kind = record_kind::edges;
  if (kind != record_kind::catalogue) {
    --argc;
    ++argv;
  }
  uint64_t count = 0;
  uint64_t seed = 1;
  if (argc < 3 || argc > 4 || !read_number(argv[1], count) || *argv[2] == '\0' ||
      (argc == 4 && !read_number(argv[3], seed))) {
    return usage();
  }
  random_source random{seed};
  // Binary: no line-end translation may touch the records.
  const char* name = argv[2];
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return failed(name);
  static unsigned char block[44 * 1024];
  std::size_t filled = 0;
  for (uint64_t number = 1; number <= count; ++number) {
    make(kind, random, static_cast<int64_t>(number), block + filled);
    filled += 44;
    if (filled == sizeof block || number == count) {
      if (std::fwrite(block, 1, filled, file) != filled) {
        int error = errno;
        (void)std::fclose(file);
        errno = error;
        return failed(name);
      }
      filled = 0;
    }
  }
  return std::fclose(file) == 0 ? 0 : failed(name);
}
