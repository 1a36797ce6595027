// The 44-byte star record of a zone file, and its decoding.
//
// Fields are numbered 1 to 23 in record order; column n of the catalogue
// line prints field n. Each field has the width and signedness of its kind
// in the column table (columns.h). An offset byte holds its stored signed
// number here: the 127 it stands above is added only when it is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "catalogue/columns.h"

constexpr int star_record_size = record_size_of_columns();

// The type a field of this kind is held in.
template <field_kind kind>
using stored_type =
    std::conditional_t<kind == field_kind::int32, int32_t,
                       std::conditional_t<kind == field_kind::int16, int16_t, int8_t>>;

template <int field>
using field_type = stored_type<columns[field - 1].kind>;

struct star_record {
  field_type<1> f1;
  field_type<2> f2;  // declination in milliarcseconds
  field_type<3> f3;
  field_type<4> f4;
  field_type<5> f5;
  field_type<6> f6;
  field_type<7> f7;
  field_type<8> f8;
  field_type<9> f9;
  field_type<10> f10;
  field_type<11> f11;
  field_type<12> f12;  // right-ascension field; the corrected value once corrected
  field_type<13> f13;
  field_type<14> f14;
  field_type<15> f15;
  field_type<16> f16;
  field_type<17> f17;
  field_type<18> f18;
  field_type<19> f19;
  field_type<20> f20;
  field_type<21> f21;
  field_type<22> f22;
  field_type<23> f23;
};

// The fields in column order, for code that walks the columns.
inline constexpr auto star_record_fields = std::make_tuple(
    &star_record::f1, &star_record::f2, &star_record::f3, &star_record::f4, &star_record::f5,
    &star_record::f6, &star_record::f7, &star_record::f8, &star_record::f9, &star_record::f10,
    &star_record::f11, &star_record::f12, &star_record::f13, &star_record::f14, &star_record::f15,
    &star_record::f16, &star_record::f17, &star_record::f18, &star_record::f19, &star_record::f20,
    &star_record::f21, &star_record::f22, &star_record::f23);
static_assert(std::tuple_size_v<decltype(star_record_fields)> == columns.size());

// The stored value of the field of column i (from 0).
template <std::size_t i>
constexpr auto& stored_value(star_record& r) {
  return r.*std::get<i>(star_record_fields);
}
template <std::size_t i>
constexpr auto stored_value(const star_record& r) {
  return r.*std::get<i>(star_record_fields);
}

// What column i prints of r: the stored value, 127 above it for an offset
// byte. Column 12 prints field 12 as it is, the corrected value once the
// record is corrected.
template <std::size_t i>
constexpr int32_t printed_value(const star_record& r) {
  constexpr int32_t base = columns[i].kind == field_kind::offset_byte ? offset_byte_base : 0;
  return stored_value<i>(r) + base;
}

// Every byte pattern is a star record.
star_record decode_star_record(const unsigned char (&bytes)[star_record_size]);

// Reads one field's stored value, widened to 32 bits: a field chosen when
// the program runs (a role's, --columns), read for every record.
using field_reader = int32_t (*)(const star_record& record);
// The reader of field (1 to 23).
field_reader stored_field_reader(int field);
