// Writes a synthetic zone file: count star records, the same for the same
// kind, count and seed on every machine.
//
//   make_zone [--full-range | --edges] COUNT FILE [SEED]
//   make_zone --sky SKY [--ra-field N] [--dec-field N] COUNT FILE [SEED]
//   make_zone --help
//
// Records are catalogue-like by default; --full-range makes any 44 bytes,
// --edges the correction's hardest cases beside fields at their extremes;
// --sky catalogue-like records with sky positions in two of their fields.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky_positions.h"
#include "synthetic_records.h"

namespace {

enum class record_kind { catalogue, full_range, edges, sky };

constexpr const char* usage_text =
    "usage: make_zone [--full-range | --edges] COUNT FILE [SEED]\n"
    "       make_zone --sky SKY [--ra-field N] [--dec-field N] COUNT FILE [SEED]\n"
    "Writes COUNT synthetic star records of 44 bytes to FILE, the same for\n"
    "the same kind, COUNT and SEED (default 1) on every machine.\n"
    "  COUNT and SEED are whole numbers of 0 or more\n"
    "  --full-range  any 44 bytes, instead of catalogue-like records\n"
    "  --edges       the correction's hardest cases beside fields at their extremes\n"
    "  --sky SKY     catalogue-like records at sky positions, uniform on the sphere:\n"
    "      uniform          over the whole sky\n"
    "      band:FROM:TO     declinations from FROM to TO milliarcseconds, both included\n"
    "      zone:N:OF        in zone N of OF bands of equal height, zone 1 at -90 degrees\n"
    "  --ra-field N  the 32-bit field of the right ascension, 0 to 1295999999 mas\n"
    "                (default 1)\n"
    "  --dec-field N the 32-bit field of the declination, -324000000 to 324000000 mas\n"
    "                (default 2)\n";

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

// A whole number from low to high, perhaps signed, ended by stop; text
// moves past the stop.
bool read_between(const char*& text, char stop, int64_t low, int64_t high, int64_t& number) {
  if (*text != '-' && (*text < '0' || *text > '9')) return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != stop || errno != 0 || value < low || value > high) return false;
  number = value;
  text = end + 1;
  return true;
}

bool read_sky(const char* text, declination_band& band) {
  int64_t first = 0;
  int64_t second = 0;
  if (std::strcmp(text, "uniform") == 0) {
    band = declination_band{};
    return true;
  }
  if (std::strncmp(text, "band:", 5) == 0) {
    text += 5;
    return read_between(text, ':', -pole_mas, pole_mas, band.from) &&
           read_between(text, '\0', band.from, pole_mas, band.to);
  }
  if (std::strncmp(text, "zone:", 5) == 0) {
    text += 5;
    // Each zone at least a milliarcsecond high.
    if (!read_between(text, ':', 1, 2 * pole_mas, first) ||
        !read_between(text, '\0', first, 2 * pole_mas, second)) {
      return false;
    }
    band = zone_band(first, second);
    return true;
  }
  return false;
}

// A field that holds a position: one of the 32-bit fields.
bool read_position_field(const char* text, int& field) {
  int64_t number = 0;
  if (!read_between(text, '\0', 1, static_cast<int64_t>(columns.size()), number) ||
      columns[static_cast<std::size_t>(number - 1)].kind != field_kind::int32) {
    return false;
  }
  field = static_cast<int>(number);
  return true;
}

struct sky_options {
  declination_band band;
  int ra_field = 1;
  int dec_field = 2;
};

void make(record_kind kind, const sky_options& sky, random_source& random, int64_t number,
          unsigned char* record) {
  switch (kind) {
    case record_kind::catalogue:
      make_record(random, number, record);
      break;
    case record_kind::sky:
      make_record(random, number, record);
      put_sky_position(random, sky.band, sky.ra_field, sky.dec_field, record);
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
  int kinds_named = 0;
  bool fields_named = false;
  sky_options sky;
  // The options, each before COUNT, shifted off argv as they are read.
  for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    const char* option = argv[1];
    const char* value = argc > 2 ? argv[2] : "";
    bool takes_value = true;
    bool good = true;
    if (std::strcmp(option, "--full-range") == 0 || std::strcmp(option, "--edges") == 0) {
      kind = option[2] == 'f' ? record_kind::full_range : record_kind::edges;
      ++kinds_named;
      takes_value = false;
    } else if (std::strcmp(option, "--sky") == 0) {
      kind = record_kind::sky;
      ++kinds_named;
      good = read_sky(value, sky.band);
    } else if (std::strcmp(option, "--ra-field") == 0) {
      good = read_position_field(value, sky.ra_field);
      fields_named = true;
    } else if (std::strcmp(option, "--dec-field") == 0) {
      good = read_position_field(value, sky.dec_field);
      fields_named = true;
    } else {
      good = false;
    }
    if (!good) return usage();
    if (takes_value) {
      --argc;
      ++argv;
    }
  }
  if (kinds_named > 1 || (fields_named && kind != record_kind::sky) ||
      sky.ra_field == sky.dec_field) {
    return usage();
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
    make(kind, sky, random, static_cast<int64_t>(number), block + filled);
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
