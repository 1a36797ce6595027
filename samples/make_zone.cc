// Writes a synthetic zone file: count star records, the same for the same
// kind, count and seed on every machine.
//
//   make_zone [--full-range | --edges] COUNT FILE [SEED]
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

int usage() {
  (void)std::fputs(
      "usage: make_zone [--full-range | --edges] COUNT FILE [SEED]\n"
      "  COUNT and SEED are whole numbers of 0 or more\n",
      stderr);
  return 2;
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
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  static unsigned char block[44 * 1024];
  std::size_t filled = 0;
  for (uint64_t number = 1; number <= count; ++number) {
    make(kind, random, static_cast<int64_t>(number), block + filled);
    filled += 44;
    if (filled == sizeof block || number == count) {
      if (std::fwrite(block, 1, filled, file) != filled) return 1;
      filled = 0;
    }
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
