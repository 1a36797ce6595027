/*
 * Checks the failure report byte for byte, using failures built by in_out_error and out_of_memory.
 * The tests go through report_for, which fixes the executable path and the load base, so that only
 * the failure and the letters vary. Where only the message matters, after_first_line cuts off the
 * first line and the rest is compared, line end included.
 */
#include "frame/report.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "test_case_names.h"

namespace {

// With the load base at 0x400000, an address of 0x401A2F is reported as the offset 00001A2F.
std::string report_for(const failure& f, const report_letters& letters = {}) {
  return std::string(compose_report(f, "/opt/astro/bin/zoneconv", 0x400000, letters).view());
}

const report_letters utf8_letters{"\xC3\xA9", "\xC3\xA8", "\xC3\xA0"};

// What follows the first line end.
std::string after_first_line(const std::string& report) {
  // Needs a line end in the report: without one, npos + 2 wraps round to 1 and only the first
  // character is dropped.
  return report.substr(report.find("\r\n") + 2);
}

TEST(Report, ShowsClassModuleOffsetAndMessageWithFullStop) {
  EXPECT_EQ(report_for(in_out_error(106, 0x401A2F)),
            "Exception EInOutError dans le module zoneconv dans 00001A2F.\r\n"
            "Saisie num\xE9rique incorrecte.\r\n");
}

struct message_case {
  int32_t number;
  const char* second_line;
};

class IoErrorMessage : public testing::TestWithParam<message_case> {};

TEST_P(IoErrorMessage, ComesFromTheTableOrTheFallback) {
  EXPECT_EQ(after_first_line(report_for(in_out_error(GetParam().number, 0x400000))),
            std::string(GetParam().second_line) + "\r\n");
}

// 32, 112, 104, -7 and INT32_MIN have no row in the message table, so in_out_error writes the
// number itself after its prefix; INT32_MIN gives the longest, 11 characters.
INSTANTIATE_TEST_SUITE_P(
    Numbers, IoErrorMessage,
    testing::Values(message_case{2, "Fichier introuvable."},
                    message_case{3, "Nom de fichier incorrect."},
                    message_case{4, "Trop de fichiers ouverts."},
                    message_case{5, "Acc\xE8s au fichier refus\xE9."},
                    message_case{100, "Lecture au-del\xE0 de la fin de fichier."},
                    message_case{101, "Disque plein."},
                    message_case{106, "Saisie num\xE9rique incorrecte."},
                    message_case{32, "Erreur E/S 32."}, message_case{112, "Erreur E/S 112."},
                    message_case{104, "Erreur E/S 104."}, message_case{-7, "Erreur E/S -7."},
                    message_case{INT32_MIN, "Erreur E/S -2147483648."}),
    [](const testing::TestParamInfo<message_case>& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so the sign of -7
      // cannot stand there as it is.
      return "Error" + case_name_of(info.param.number);
    });

TEST(Report, AddsNoSecondFullStopAndNoneToAnEmptyMessage) {
  failure ending = in_out_error(2, 0x400010);
  // The table's messages hold no final full stop, so one is written over the message here.
  std::strcpy(ending.message, "Fin.");
  EXPECT_EQ(after_first_line(report_for(ending)), "Fin.\r\n");
  failure empty = in_out_error(2, 0x400010);
  empty.message[0] = '\0';
  EXPECT_EQ(report_for(empty),
            "Exception EInOutError dans le module zoneconv dans 00000010.\r\n\r\n");
}

TEST(Report, WritesAccentsAsTheCharacterSetSpellsThem) {
  EXPECT_EQ(report_for(out_of_memory(0x400123), utf8_letters),
            "Exception EOutOfMemory dans le module zoneconv dans 00000123.\r\n"
            "M\xC3\xA9moire insuffisante.\r\n");
  EXPECT_EQ(after_first_line(report_for(in_out_error(100, 0x400000), utf8_letters)),
            "Lecture au-del\xC3\xA0 de la fin de fichier.\r\n");
  EXPECT_EQ(after_first_line(report_for(in_out_error(5, 0x400000), utf8_letters)),
            "Acc\xC3\xA8s au fichier refus\xC3\xA9.\r\n");
  // A character set without the letters: the plain ones.
  EXPECT_EQ(after_first_line(report_for(in_out_error(5, 0x400000), {"e", "e", "a"})),
            "Acces au fichier refuse.\r\n");
}

}  // namespace
