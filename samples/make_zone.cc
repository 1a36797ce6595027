// Writes a synthetic zone file: count star records, the same for the same
// kind, count and seed on every machine.
//
//   make_zone [--full-range | --edges] COUNT FILE [SEED]
//
// Records are catalogue-like by default; --full-range makes any 44 bytes,
// --edges the correction's hardest cases beside fields at their extremes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synthetic_records.h"

namespace {

enum class record_kind { catalogue, full_range, edges };

int usage() {
  (void)std::fputs("usage: make_zone [--full-range | --edges] COUNT FILE [SEED]\n", stderr);
  return 2;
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
  if (argc < 3) return usage();
  int64_t count = std::strtoll(argv[1], nullptr, 10);
  random_source random{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1};
  // Binary: no line-end translation may touch the records.
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  static unsigned char block[44 * 1024];
  std::size_t filled = 0;
  for (int64_t number = 1; number <= count; ++number) {
    make(kind, random, number, block + filled);
    filled += 44;
    if (filled == sizeof block || number == count) {
      if (std::fwrite(block, 1, filled, file) != filled) return 1;
      filled = 0;
    }
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
