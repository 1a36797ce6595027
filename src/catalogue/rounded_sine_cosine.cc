// Sine and cosine summed as pairs of doubles. Every operation is one
// double operation, rounded to double: the file is built with
// -ffp-contract=off (no fused multiply-add) and, on 32-bit x86, with
// -msse2 -mfpmath=sse (no x87 extended intermediates).
#include "catalogue/rounded_sine_cosine.h"

namespace {

// A value as hi + lo, |lo| at most half an ulp of hi.
struct pair_double {
  double hi;
  double lo;
};

pair_double quick_sum(double big, double small) {
  const double sum = big + small;
  return {sum, small - (sum - big)};
}

pair_double exact_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// Dekker's split: hi holds the upper 26 bits, lo the rest, exactly.
pair_double halves(double a) {
  const double scaled = 134217729.0 * a;
  const double hi = scaled - (scaled - a);
  return {hi, a - hi};
}

pair_double exact_product(double a, double b) {
  const double product = a * b;
  const pair_double x = halves(a);
  const pair_double y = halves(b);
  return {product, ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

pair_double operator+(pair_double a, pair_double b) {
  const pair_double high = exact_sum(a.hi, b.hi);
  const pair_double low = exact_sum(a.lo, b.lo);
  const pair_double first = quick_sum(high.hi, high.lo + low.hi);
  return quick_sum(first.hi, first.lo + low.lo);
}

pair_double operator*(pair_double a, pair_double b) {
  const pair_double product = exact_product(a.hi, b.hi);
  return quick_sum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

pair_double operator-(pair_double a) { return {-a.hi, -a.lo}; }

// 1/n! as pairs of doubles, exact to about 2^-106 of each.
constexpr pair_double inverse_factorials[] = {
    {0x1p+0, 0},
    {0x1p+0, 0},
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr int last_term = 29;

// x^n/n! with the sign it has in the sine's or the cosine's series.
pair_double signed_coefficient(int n) {
  return (n / 2) % 2 == 0 ? inverse_factorials[n] : -inverse_factorials[n];
}

// The Taylor series in Horner's form on x^2, from the smallest term up:
// the sine's from x^1 (first 1), the cosine's from x^0 (first 0). For |x|
// up to pi/4 the terms past x^29/29! are below 2^-110 of the sum.
pair_double series(pair_double x, int first) {
  const pair_double square = x * x;
  int n = last_term - (last_term - first) % 2;
  pair_double sum = signed_coefficient(n);
  for (n -= 2; n >= first; n -= 2) sum = signed_coefficient(n) + square * sum;
  return first == 1 ? x * sum : sum;
}

constexpr pair_double pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr pair_double half_pi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

}  // namespace

sine_cosine rounded_sine_cosine(double radians) {
  // Each branch's argument lies within pi/4 of 0: the angle itself, its
  // distance from pi/2, or from pi, the last two exact as pairs.
  if (radians <= 0.78539816339744828) {
    const pair_double x = {radians, 0};
    return {series(x, 1).hi, series(x, 0).hi};
  }
  if (radians >= 2.3561944901923448) {
    const pair_double x = pi + pair_double{-radians, 0};
    return {series(x, 1).hi, -series(x, 0).hi};
  }
  const pair_double x = pair_double{radians, 0} + -half_pi;
  return {series(x, 0).hi, -series(x, 1).hi};
}
