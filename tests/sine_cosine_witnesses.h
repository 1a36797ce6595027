// Angles whose sine or cosine lies within 2^-15 of an ulp from a midpoint
// between two doubles, with the nearest doubles to both, from mpmath at
// 200 bits; written by tests/sine_cosine_witnesses.py.
#pragma once

struct sine_cosine_witness {
  double radians;
  double sine;
  double cosine;
};

// clang-format off
inline constexpr sine_cosine_witness sine_cosine_witnesses[] = {
    {0x1.383a4881d18f7p-1, 0x1.253b8238c123cp-1, 0x1.a3b671a8ef24fp-1},  // its cosine
    {0x1.2fbe7fc6dd0d7p-4, 0x1.2f77404534771p-4, 0x1.fe97c5c55ad19p-1},  // its cosine
    {0x1.40a08d5a569e9p-3, 0x1.3f51aa70aedfcp-3, 0x1.f9bd001acb616p-1},  // its cosine
    {0x1.f4e160640ece6p-5, 0x1.f4917f811540bp-5, 0x1.ff0b133fc52c8p-1},  // its cosine
    {0x1.c71363a54b008p+0, 0x1.f51614c1c3f44p-1, -0x1.a499cf9b8feebp-3},  // its cosine
    {0x1.f706d312b25d8p-1, 0x1.a9eb3d9d714cap-1, 0x1.1c2489083801ap-1},  // its cosine
    {0x1.22a3053f605fbp+1, 0x1.87a9f8bd1ce86p-1, -0x1.49c3376d1f285p-1},  // its cosine
    {0x1.ec90e65e777afp-1, 0x1.a4066e1f6ae6dp-1, 0x1.24c8e4518b1c1p-1},  // its cosine
    {0x1.6f29a0ba47a01p+1, 0x1.1439b0e7bbd18p-2, -0x1.ed0529dfe5b98p-1},  // its cosine
    {0x1.6d2dbdafabda0p+1, 0x1.2379844f986cdp-2, -0x1.ead2034a2140fp-1},  // its cosine
    {0x1.9069df5ea5b65p+1, 0x1.b5d28fcf664dap-7, -0x1.fff44cbb95fc4p-1},  // its cosine
    {0x1.7ddb6abf99109p+1, 0x1.42ea3de481147p-3, -0x1.f99876836f22fp-1},  // its cosine
    {0x1.dce968fc2a669p-8, 0x1.dce8552123b26p-8, 0x1.fffc878c2db97p-1},  // its sine
    {0x1.16a45e6714ab5p-7, 0x1.16a3825453519p-7, 0x1.fffb42dc44cfap-1},  // its sine
    {0x1.43100ff41c66fp-7, 0x1.430eb8f57bdaap-7, 0x1.fff9a13d3ca1fp-1},  // its sine
    {0x1.912e5701d956fp+1, 0x1.e2bb66bcbe08bp-8, -0x1.fffc71b69ebe9p-1},  // its sine
    {0x1.91da409762e63p+1, 0x1.15d2a5dd7382ap-9, -0x1.ffffb49f98622p-1},  // its sine
    {0x1.91db0e1370cb6p+1, 0x1.129cb61d7b989p-9, -0x1.ffffb65b0542cp-1},  // its sine
};
// clang-format on
