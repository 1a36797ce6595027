// Decoding a star record: the fields lie in the record exactly as they lie
// in the struct, little-endian, so on a little-endian machine one copy does it.
#include "catalogue/star_record.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "zone files are little-endian; this build copies them as they are");
static_assert(sizeof(star_record) == star_record_size,
              "a field the table places where its type's alignment forbids leaves padding");

namespace {

// The type of the struct's member for column i.
template <std::size_t i>
using member_type =
    std::remove_cvref_t<decltype(std::declval<star_record>().*std::get<i>(star_record_fields))>;

// Whether each field of the struct lies at its offset in the table, with
// its size and signedness: a record whose every byte holds its own place
// shows each field's first byte.
constexpr bool struct_follows_table() {
  std::array<unsigned char, star_record_size> places{};
  for (std::size_t at = 0; at < places.size(); ++at) places[at] = static_cast<unsigned char>(at);
  const star_record r = std::bit_cast<star_record>(places);
  bool follows = true;
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    ((follows = follows && sizeof(member_type<i>) == static_cast<std::size_t>(columns[i].size) &&
                std::is_signed_v<member_type<i>> &&
                (static_cast<uint32_t>(stored_value<i>(r)) & 0xFF) ==
                    static_cast<uint32_t>(columns[i].offset)),
     ...);
  }
  (std::make_index_sequence<columns.size()>());
  return follows;
}
static_assert(struct_follows_table(), "star_record's fields must follow the column table");

}  // namespace

star_record decode_star_record(const unsigned char (&bytes)[star_record_size]) {
  star_record record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

namespace {

template <std::size_t i>
int32_t read_stored(const star_record& r) {
  return stored_value<i>(r);
}

// A plain function template, not a templated lambda, which cppcheck 2.10
// cannot parse.
template <std::size_t... i>
constexpr std::array<field_reader, sizeof...(i)> stored_readers(
    std::index_sequence<i...> /*fields*/) {
  return {&read_stored<i>...};
}

}  // namespace

field_reader stored_field_reader(int field) {
  static constexpr auto readers = stored_readers(std::make_index_sequence<columns.size()>());
  return readers[static_cast<std::size_t>(field - 1)];
}
