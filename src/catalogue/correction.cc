// Each step is rounded to a 64-bit significand: long double on x86 is the
// x87 80-bit format, and the build is compiled without contraction or any
// fast-math licence, so the compiler keeps the steps as written.
//
// On 32-bit x86 every floating-point expression is evaluated in the x87
// registers, doubles included, and a value the compiler keeps in a
// register is not rounded to a double at all. The angle must be, so it is
// stored through memory: a volatile double is written and read back as 64
// bits whatever is inlined around it.
#include "catalogue/correction.h"

#include <cfloat>
#include <cstdint>

#include "catalogue/x87.h"

static_assert(LDBL_MANT_DIG == 64, "the correction needs a 64-bit significand");

int32_t round_to_corrected_value(long double product) {
  // Rounded in the current mode, which is nearest for the whole run.
  int64_t rounded = x87_round_to_integer(product);
  return static_cast<int32_t>(static_cast<uint32_t>(rounded));
}

void correct_star_record(star_record& record) {
  long double declination = record.f2;  // exact
  long double degrees_in_radians = declination * degree_in_radians;
  long double quotient = degrees_in_radians / milliarcseconds_per_degree;
  // The angle is the one value of the computation held as a double.
  volatile double angle = static_cast<double>(quotient);
  long double product = x87_cosine(angle) * static_cast<long double>(record.f12);
  record.f12 = round_to_corrected_value(product);
}
