// The columns of a catalogue line whose values all fit their widths. Such
// a line, nearly every line of a real zone, has its columns at fixed
// places and is written without a branch on the data.
//
// There are two ways of writing it: in 8-byte words of text, which every
// build has and tests hold the other to, and in SSE2 vectors, which every
// x86-64 processor has and the program takes there.
#pragma once

#include "catalogue/byte_text.h"
#include "catalogue/star_record.h"

// Whether every value of r fits its column without pushing the next.
bool every_value_fits(const star_record& r);

// Each puts the 125 characters of r's line at start, and may write blanks
// into the front_slack bytes before it.
void put_fitting_columns_in_words(const star_record& r, char* start);
#if defined(__SSE2__)
void put_fitting_columns_in_vectors(const star_record& r, char* start);
#endif

// The byte columns of a fitting line, which both ways put after the wider
// columns: a wider column's word may reach into a byte column with its
// blanks, but a byte column's text never reaches a wider column. From the
// last to the first, as a 3-wide column's text starts in the last place of
// the byte column before it.
inline void put_fitting_byte_columns(const star_record& r, char* start) {
  put_byte_text(start + 125, offset_byte_text(r.f23));
  put_byte_text(start + 121, offset_byte_text(r.f22));
  put_byte_text(start + 88, offset_byte_text(r.f17));
  put_byte_text(start + 84, offset_byte_text(r.f16));
  put_byte_text(start + 80, offset_byte_text(r.f15));
  put_byte_text(start + 76, offset_byte_text(r.f14));
  put_byte_text(start + 46, signed_byte_text(r.f9));
  put_byte_text(start + 43, signed_byte_text(r.f8));
  put_byte_text(start + 40, offset_byte_text(r.f7));
  put_byte_text(start + 37, signed_byte_text(r.f6));
  put_byte_text(start + 34, offset_byte_text(r.f5));
  put_byte_text(start + 30, offset_byte_text(r.f4));
}
