// The Windows layer against the real system, in a directory of its own.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/real_system.h"

namespace {

// Every test runs on a fresh fixture, so each has its own directory and its own real_system.
// Handles a test opens have to be closed before it ends, or the directory may not be fully
// removed.
class WindowsSystem : public testing::Test {
 protected:
  WindowsSystem() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false when the directory is already there, and the next number is
    // tried; other failures throw. The assignment inside the condition leaves dir_ at the path
    // that was really created.
    for (int attempt = 0; !std::filesystem::create_directory(dir_ = base / name(attempt));) {
      ++attempt;
    }
  }
  ~WindowsSystem() override {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so no handle of it remains to
    // conflict with the sharing modes under test. Existing contents are replaced.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Binary, so that "\r\n" comes back as two bytes. A file that cannot be opened reads as an empty
  // string, not as a failure.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  real_system system;

 private:
  // The process id separates runs going on at once, the attempt separates directories of one
  // process or left by an earlier one: process 1234 tries zoneconv-win32-1234-0, then
  // zoneconv-win32-1234-1.
  static std::string name(int attempt) {
    return "zoneconv-win32-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(attempt);
  }
  std::filesystem::path dir_;
};

TEST_F(WindowsSystem, ExecutableNameFollowsTheLastBackslashOrSlash) {
  EXPECT_EQ(last_path_component("C:\\Program Files\\astro\\zoneconv.exe"), "zoneconv.exe");
  EXPECT_EQ(last_path_component("C:/astro/zoneconv.exe"), "zoneconv.exe");
  EXPECT_EQ(last_path_component(system.executable().path), "zoneconv_tests.exe");
}

TEST_F(WindowsSystem, LoadBaseIsTheModuleOfTheProgram) {
  EXPECT_EQ(system.executable().load_base, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
}

TEST_F(WindowsSystem, FindsFilesAndDirectoriesButNoWildcards) {
  write("z001", "x");
  std::filesystem::create_directory(path("z002"));
  directory_entry file = system.find_entry(path("z001"));
  directory_entry directory = system.find_entry(path("z002"));
  EXPECT_TRUE(file.found && !file.directory);
  EXPECT_TRUE(directory.found && directory.directory);
  // As a wildcard, this name would match z001; find_entry turns it down before the search starts.
  EXPECT_FALSE(system.find_entry(path("z00?")).found);
  EXPECT_FALSE(system.find_entry(path("z*")).found);
  EXPECT_FALSE(system.find_entry(path("z003")).found);
  EXPECT_FALSE(system.find_entry(path("missing\\z001")).found);
  EXPECT_FALSE(system.find_entry(path(std::string(300, 'z'))).found);
  // Cut at the zero byte, this would be the name of z001, which exists. The byte is added as a
  // counted string because a "\0" literal would append nothing.
  EXPECT_FALSE(system.find_entry(path("z001") + std::string(1, '\0') + "x").found);
}

TEST_F(WindowsSystem, OpenAndCreateGiveTheSystemsErrorCodes) {
  EXPECT_EQ(system.open_for_reading(path("z001")).error.code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(system.open_for_reading(path("missing\\z001")).error.code, ERROR_PATH_NOT_FOUND);
  // With no_file as the file to keep, the identity check matches nothing, and the code comes from
  // CreateFileA itself.
  EXPECT_EQ(system.create_for_writing(path("missing\\qzc001"), no_file).error.code,
            ERROR_PATH_NOT_FOUND);
  std::filesystem::create_directory(path("qzc002"));
  EXPECT_EQ(system.create_for_writing(path("qzc002"), no_file).error.code, ERROR_ACCESS_DENIED);
}

TEST_F(WindowsSystem, ReadOnlyConvertedFileIsRefusedAndKept) {
  write("qzc001", "kept");
  SetFileAttributesA(path("qzc001").c_str(), FILE_ATTRIBUTE_READONLY);
  // Asks the system directly whether the read-only attribute is enforced. OPEN_EXISTING leaves the
  // contents alone if the open succeeds.
  HANDLE writer = CreateFileA(path("qzc001").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writer != INVALID_HANDLE_VALUE) {
    // wine run by root: Unix lets root write any file.
    CloseHandle(writer);
    SetFileAttributesA(path("qzc001").c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets a read-only file be written";
  }
  EXPECT_EQ(system.create_for_writing(path("qzc001"), no_file).error.code, ERROR_ACCESS_DENIED);
  SetFileAttributesA(path("qzc001").c_str(), FILE_ATTRIBUTE_NORMAL);
  // CREATE_ALWAYS empties a file it succeeds in opening, so the old bytes show that the refusal
  // came first.
  EXPECT_EQ(read("qzc001"), "kept");
}

TEST_F(WindowsSystem, ReadsWritesSizesAndCloses) {
  write("z001", std::string(100, 'r'));
  opened_file zone = system.open_for_reading(path("z001"));
  ASSERT_EQ(zone.error.code, 0);
  EXPECT_EQ(zone.value.kind, file_kind::disk);
  char bytes[64];
  // Reads go on from the handle's own position: 44 of the 100 bytes, then the 56 left although 64
  // were asked for, then 0 without an error, which is how the end of the file is told.
  transfer first = system.read_file(zone.value.handle, bytes, 44);
  transfer second = system.read_file(zone.value.handle, bytes, 64);
  transfer third = system.read_file(zone.value.handle, bytes, 44);
  EXPECT_EQ(first.value, 44);
  EXPECT_EQ(second.value, 56);
  EXPECT_EQ(third.value, 0);
  EXPECT_EQ(third.error.code, 0);
  EXPECT_EQ(system.size_of(zone.value.handle).value, 100u);

  // 34 bytes of old text against 6 new ones: any tail that creation failed to cut off would show
  // in the last comparison.
  write("qzc001", "an older and longer converted file");
  opened_file converted = system.create_for_writing(path("qzc001"), zone.value.handle);
  ASSERT_EQ(converted.error.code, 0);
  EXPECT_EQ(system.write_file(converted.value.handle, "line\r\n", 6).code, 0);
  EXPECT_EQ(system.close_file(converted.value.handle).code, 0);
  EXPECT_EQ(system.close_file(zone.value.handle).code, 0);
  EXPECT_EQ(read("qzc001"), "line\r\n");
}

TEST_F(WindowsSystem, ConvertedFileRefusesASecondWriterButNotReaders) {
  opened_file converted = system.create_for_writing(path("qzc001"), no_file);
  ASSERT_EQ(converted.error.code, 0);
  // The refusal is the system's own here: the first handle shares reading only, and no_file keeps
  // is_open_file from matching.
  EXPECT_EQ(system.create_for_writing(path("qzc001"), no_file).error.code, ERROR_SHARING_VIOLATION);
  // This works only because open_for_reading shares writing too; without that it would conflict
  // with the writer already open.
  opened_file reader = system.open_for_reading(path("qzc001"));
  EXPECT_EQ(reader.error.code, 0);
  if (!reader.error) (void)system.close_file(reader.value.handle);
  (void)system.close_file(converted.value.handle);
}

TEST_F(WindowsSystem, CreatingAnyNameOfTheOpenZoneFileIsRefusedAndLeavesIt) {
  const std::string zone_bytes(88, 'z');
  write("z001", zone_bytes);
  ASSERT_TRUE(CreateHardLinkA(path("linked").c_str(), path("z001").c_str(), nullptr));
  std::filesystem::create_directory(path("sub"));
  opened_file zone = system.open_for_reading(path("z001"));
  ASSERT_EQ(zone.error.code, 0);
  std::vector<std::string> names = {path("z001"), path("Z001"), path(".\\z001"),
                                    path("sub\\..\\z001"), path("linked")};
  // Only where this user may make symbolic links, and they lead to their
  // target (wine 8 answers that it made one, but makes nothing).
  if (CreateSymbolicLinkA(path("symbolic").c_str(), path("z001").c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      read("symbolic") == zone_bytes) {
    // is_open_file follows the link when it opens the name, so it compares the target's volume and
    // index.
    names.push_back(path("symbolic"));
  }
  for (const std::string& name : names) {
    EXPECT_EQ(system.create_for_writing(name, zone.value.handle).error.code,
              ERROR_SHARING_VIOLATION)
        << name;
    // The error code alone would not show whether the file had been emptied, so the bytes are
    // checked after each name.
    EXPECT_EQ(read("z001"), zone_bytes) << name;
  }
  // A different file is still created while the same zone file is kept open.
  opened_file other = system.create_for_writing(path("qzc001"), zone.value.handle);
  EXPECT_EQ(other.error.code, 0);
  if (!other.error) (void)system.close_file(other.value.handle);
  (void)system.close_file(zone.value.handle);
}

// Only a regular file is held: the null device is refused as what it is,
// a file and a new name are held; each entry's kind as the hold sees it.
TEST_F(WindowsSystem, HoldRefusesADeviceAndHoldsAFile) {
  write("z001", "x");
  std::filesystem::create_directory(path("z002"));
  EXPECT_EQ(system.kind_of_entry(no_file, path("z001")), entry_kind::regular);
  EXPECT_EQ(system.kind_of_entry(no_file, path("z002")), entry_kind::directory);
  EXPECT_EQ(system.kind_of_entry(no_file, path("z003")), entry_kind::absent);
  // The bare name, not one inside the test directory, reaches the null device.
  EXPECT_EQ(system.kind_of_entry(no_file, "NUL"), entry_kind::character_device);
  name_hold device = system.hold_name(no_file, "NUL");
  EXPECT_EQ(device.value.handle, no_file);
  EXPECT_EQ(device.value.not_regular, entry_kind::character_device);
  // Refusing an entry for its kind is not a system error: not_regular carries the answer and error
  // stays empty.
  EXPECT_FALSE(device.error) << device.error.reason;
  // z001 is opened as it stands, while z003 is made by the hold. release_name deletes only what
  // the hold created, so afterwards z001 keeps its byte and z003 is gone.
  for (const char* name : {"z001", "z003"}) {
    name_hold file = system.hold_name(no_file, path(name));
    EXPECT_NE(file.value.handle, no_file) << name;
    EXPECT_EQ(file.value.not_regular, entry_kind::absent) << name;
    system.release_name(no_file, file.value, path(name));
  }
  EXPECT_EQ(read("z001"), "x");
  EXPECT_FALSE(std::filesystem::exists(path("z003")));
}

// A scratch file holds what is written to it, and the system removes it
// as it is closed; a name taken is refused as create_exclusive refuses it.
TEST_F(WindowsSystem, UnnamedFileHoldsItsBytesAndGoesWhenClosed) {
  const std::string name = path("cat.fits.zoneconv-0123456789abcdef");
  opened_file made = system.create_unnamed(no_file, name);
  ASSERT_FALSE(made.error) << made.error.reason;
  // CREATE_NEW fails on a name that exists, and the scratch file has its name for as long as it is
  // open.
  EXPECT_EQ(system.create_unnamed(no_file, name).error.kind, error_kind::exists);
  // Writing at 4096 in an empty file extends it to 4102 bytes; the read below uses the same
  // position.
  EXPECT_FALSE(system.write_file_at(made.value.handle, "sorted", 6, 4096));
  char back[6] = {};
  EXPECT_EQ(system.read_file_at(made.value.handle, back, 6, 4096).value, 6);
  EXPECT_EQ(std::string(back, 6), "sorted");
  EXPECT_FALSE(system.close_file(made.value.handle));
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(WindowsSystem, LettersFollowTheAnsiCodePage) {
  std::string e_acute = spelled_in_ansi_character_set(U'\u00E9');
  // The expected bytes depend on the machine's code page, so only two pages are checked;
  // GTEST_SKIP leaves the test on others.
  switch (GetACP()) {
    case 1252:
      EXPECT_EQ(e_acute, "\xE9");
      EXPECT_EQ(spelled_in_ansi_character_set(U'\u00E0'), "\xE0");
      break;
    case CP_UTF8:
      EXPECT_EQ(e_acute, "\xC3\xA9");
      break;
    default:
      GTEST_SKIP() << "ANSI code page " << GetACP();
  }
  // No ANSI code page but UTF-8 has this letter.
  if (GetACP() != CP_UTF8) {
    // U+0F00 fits in one wchar_t, so it gets as far as the conversion, which reports it as
    // lacking, and the result is empty rather than a substitute character.
    EXPECT_EQ(spelled_in_ansi_character_set(U'\u0F00'), "");
  }
}

}  // namespace
