// The checksums of a FITS file, read back from its bytes alone: each HDU
// found by the sizes its own header gives (BITPIX, NAXISn, PCOUNT,
// GCOUNT), its DATASUM the ones' complement sum of its data and their
// padding, in decimal, and the sum of the whole HDU, header and data, -0
// (all ones) with its CHECKSUM card in place.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct fits_sums_read {
  std::vector<std::string> hdus;  // their EXTNAMEs, PRIMARY for the first
  std::string faults;             // a line for each sum that is wrong; empty when none
};

namespace fits_checksums_detail {

constexpr std::size_t block = 2880;
constexpr std::size_t card = 80;

// The ones' complement sum of the big-endian 32-bit words of
// bytes[from, to), each carry out of the top added back at the bottom.
inline uint32_t ones_complement_sum(const std::string& bytes, std::size_t from, std::size_t to) {
  uint64_t sum = 0;
  for (std::size_t at = from; at + 4 <= to; at += 4) {
    uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | static_cast<unsigned char>(bytes[at + k]);
    }
    sum += word;
    sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
  }
  return static_cast<uint32_t>(sum);
}

// The value of the header's card with this keyword: a string's between
// its quotes without trailing blanks, else the field as it stands;
// found false when there is no such card.
struct card_value {
  bool found = false;
  std::string text;
};

inline card_value value_of(const std::string& header, const std::string& keyword) {
  std::string key = keyword + std::string(8 - keyword.size(), ' ') + "= ";
  for (std::size_t at = 0; at + card <= header.size(); at += card) {
    if (header.compare(at, key.size(), key) != 0) continue;
    std::string field = header.substr(at + 10, card - 10);
    std::size_t start = field.find_first_not_of(' ');
    if (start != std::string::npos && field[start] == '\'') {
      std::size_t close = field.find('\'', start + 1);
      std::string text = field.substr(start + 1, close - start - 1);
      return {true, text.substr(0, text.find_last_not_of(' ') + 1)};
    }
    return {true, field.substr(0, field.find('/'))};
  }
  return {};
}

inline long long number_of(const std::string& header, const std::string& keyword,
                           long long otherwise) {
  card_value value = value_of(header, keyword);
  return value.found ? std::strtoll(value.text.c_str(), nullptr, 10) : otherwise;
}

}  // namespace fits_checksums_detail

inline fits_sums_read read_fits_sums(const std::string& bytes) {
  using namespace fits_checksums_detail;
  const std::string end_card = "END" + std::string(card - 3, ' ');
  fits_sums_read read;
  auto say = [&read](const std::string& hdu, const std::string& what) {
    read.faults.append(hdu).append(": ").append(what).append("\n");
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end + card <= bytes.size() && bytes.compare(end, card, end_card) != 0) end += card;
    if (end + card > bytes.size()) {
      say("the HDU at byte " + std::to_string(at), "no END card");
      return read;
    }
    std::size_t data_at = at + (end + card - at + block - 1) / block * block;
    std::string header = bytes.substr(at, data_at - at);
    card_value extname = value_of(header, "EXTNAME");
    std::string name = at == 0         ? "PRIMARY"
                       : extname.found ? extname.text
                                       : "the HDU at byte " + std::to_string(at);
    read.hdus.push_back(name);

    long long axes = number_of(header, "NAXIS", 0);
    long long elements = axes > 0 ? 1 : 0;
    for (long long axis = 1; axis <= axes; ++axis) {
      elements *= number_of(header, "NAXIS" + std::to_string(axis), 0);
    }
    long long bits = std::llabs(number_of(header, "BITPIX", 8));
    long long data =
        bits / 8 * number_of(header, "GCOUNT", 1) * (number_of(header, "PCOUNT", 0) + elements);
    std::size_t next = data_at + (static_cast<std::size_t>(data) + block - 1) / block * block;
    if (next > bytes.size()) {
      say(name, "its data run past the end of the file");
      return read;
    }

    card_value datasum = value_of(header, "DATASUM");
    std::string data_sum = std::to_string(ones_complement_sum(bytes, data_at, next));
    if (!datasum.found) say(name, "no DATASUM; its data sum to " + data_sum);
    if (datasum.found && datasum.text != data_sum) {
      say(name,
          std::string("DATASUM '").append(datasum.text).append("', its data sum to ") + data_sum);
    }
    card_value checksum = value_of(header, "CHECKSUM");
    if (!checksum.found || checksum.text.size() != 16) say(name, "no CHECKSUM of 16 characters");
    uint32_t whole = ones_complement_sum(bytes, at, next);
    if (whole != 0xFFFFFFFFu) say(name, "the HDU sums to " + std::to_string(whole) + ", not -0");
    at = next;
  }
  return read;
}
