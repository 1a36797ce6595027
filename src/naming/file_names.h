// The names of a zone's two files: the setting, then (for the zone file)
// the letter "z", then the zone number in at least three digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The settings every run starts with.
constexpr std::string_view default_pathz = "D:\\qz\\";
constexpr std::string_view default_fnbase = "qzc";

// zone is 1 or more.
std::string zone_file_name(const std::string& pathz, int32_t zone);
std::string converted_file_name(const std::string& fnbase, int32_t zone);
