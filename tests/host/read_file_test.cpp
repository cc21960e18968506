// The one routine every file the host is given goes through: what each kind
// of path gives, read and only looked at, and the folders written into.
#include "host/files/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A bound small enough that a test file passes it in a few bytes.
constexpr FileKind kSmall{.name = "a test file", .max_bytes = 8};

// Each test gets its own folder under the system temp directory, named after the test, emptied in
// SetUp and removed in TearDown, so files from one case never reach another.
class Files : public testing::Test {
 public:
  // at("") names the test's folder itself, which the folder cases use as an existing directory.
  std::string at(const std::string& name) const {
    return (folder_ / name).string();
  }
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the path is returned; binary mode keeps NUL bytes and newlines as given.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(at(name), std::ios::binary) << bytes;
    return at(name);
  }

 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("read_file_") + info->name();
    // Parameterized test names hold a '/' (such as "IsReadOrRefusedWithItsReason/regular_file"),
    // which would otherwise make a nested path instead of one folder.
    for (char& c : name) c = c == '/' ? '_' : c;
    folder_ = fs::temp_directory_path() / name;
    // Clears what a run that never reached TearDown left behind.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

struct InputCase {
  const char* name;
  // Makes the path in the test's folder (or names one elsewhere).
  std::function<std::string(Files&)> make;
  std::string bytes = {};         // what is read, when it reads
  const char* reason = nullptr;   // after "PATH: ", when refused
  // Root opens a file with no permissions anyway, so a case relying on that is skipped when run as
  // root.
  bool readable_by_root = false;  // the case cannot be made as root
};

// Lets gtest print a case by its name rather than as raw bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// kSmall allows 8 bytes: "12345678" is read exactly, "123456789" is refused with a message naming
// both the bound and the kind's name; an empty file and NUL bytes are read as they are.
const InputCase kInputs[] = {
    {.name = "regular_file",
     .make = [](Files& f) { return f.write("a.cfg", "[W]\n"); },
     .bytes = "[W]\n"},
    {.name = "at_the_bound",
     .make = [](Files& f) { return f.write("a.cfg", "12345678"); },
     .bytes = "12345678"},
    {.name = "empty_file",
     .make = [](Files& f) { return f.write("a.cfg", ""); },
     .bytes = ""},
    {.name = "nul_bytes_are_read",
     .make = [](Files& f) { return f.write("a.bin", std::string("a\0b", 3)); },
     .bytes = std::string("a\0b", 3)},
    {.name = "one_byte_over_the_bound",
     .make = [](Files& f) { return f.write("a.cfg", "123456789"); },
     .reason = "is larger than 8 bytes, more than a test file can be"},
    {.name = "folder",
     .make = [](Files& f) { return f.at(""); },
     .reason = "is a folder"},
    {.name = "missing",
     .make = [](Files& f) { return f.at("absent.cfg"); },
     .reason = "cannot be read (No such file or directory)"},
    {.name = "below_a_file",
     .make = [](Files& f) { return f.write("a.cfg", "x") + "/b.cfg"; },
     .reason = "cannot be read (Not a directory)"},
#ifndef _WIN32
    {.name = "unreadable",
     .make =
         [](Files& f) {
           const std::string path = f.write("a.cfg", "x");
           // With no permission bits, opening fails with "Permission denied" for any user but
           // root.
           fs::permissions(path, fs::perms::none);
           return path;
         },
     .reason = "cannot be read (Permission denied)",
     .readable_by_root = true},
    {.name = "endless_device",
     .make = [](Files&) { return std::string("/dev/zero"); },
     .reason = "is not a regular file (a character device)"},
    {.name = "empty_device",
     .make = [](Files&) { return std::string("/dev/null"); },
     .reason = "is not a regular file (a character device)"},
    // Opening a pipe nobody writes to would wait for ever.
    {.name = "named_pipe",
     .make =
         [](Files& f) {
           // The FIFO is only ever named, never opened, so the read must refuse it by its type
           // before trying to open it.
           mkfifo(f.at("pipe").c_str(), 0600);
           return f.at("pipe");
         },
     .reason = "is not a regular file (a named pipe)"},
#endif
};

class InputFile : public Files,
                  public testing::WithParamInterface<InputCase> {};

// Each path goes through all three entry points (read as text, read as bytes, only checked), and
// they must agree on the outcome and on the message.
TEST_P(InputFile, IsReadOrRefusedWithItsReason) {
  const InputCase& c = GetParam();
#ifndef _WIN32
  // A skip here is reported instead of a failure when the process runs with effective uid 0.
  if (c.readable_by_root && geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
#endif
  const std::string path = c.make(*this);
  // The outputs start non-empty ("left over", {1, 2, 3}) so the test shows that a successful read
  // replaces them and a refusal leaves them empty.
  std::string text = "left over", error;
  const bool read = read_input_file(path, kSmall, text, error);
  std::vector<uint8_t> bytes = {1, 2, 3};
  std::string bytes_error;
  const bool read_bytes = read_input_file(path, kSmall, bytes, bytes_error);
  std::string check_error;
  const bool checked = check_input_file(path, kSmall, check_error);
  if (c.reason == nullptr) {
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(text, c.bytes);
    EXPECT_TRUE(read_bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    EXPECT_TRUE(checked) << check_error;
    return;
  }
  // A refusal gives "PATH: reason" and the same text from the byte read and from the check.
  EXPECT_FALSE(read);
  EXPECT_EQ(error, path + ": " + c.reason);
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(read_bytes);
  EXPECT_EQ(bytes_error, error);
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(checked);
  EXPECT_EQ(check_error, error);
}

// Case names become test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, InputFile, testing::ValuesIn(kInputs),
                         [](const auto& info) { return info.param.name; });

// 1048577 bytes is one byte past the panel and script bound (1 << 20), and each refusal names its
// own kind; the module kind takes the same file, so its bound is higher.
TEST_F(Files, KindsNameThemselvesAndTheirBounds) {
  const std::string big = write("big", std::string((1 << 20) + 1, ' '));
  std::string text, error;
  EXPECT_FALSE(read_input_file(big, kPanelFile, text, error));
  EXPECT_EQ(error, big +
                       ": is larger than 1048576 bytes, more than a panel "
                       "file can be");
  EXPECT_FALSE(read_input_file(big, kScriptFile, text, error));
  EXPECT_EQ(error, big +
                       ": is larger than 1048576 bytes, more than a script "
                       "can be");
  std::vector<uint8_t> bytes;
  // error still holds the script refusal here, so it is printed only if this read fails.
  EXPECT_TRUE(read_input_file(big, kModuleFile, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), (size_t(1) << 20) + 1);
}

struct FolderCase {
  const char* name;
  std::function<std::string(Files&)> make;
  // After "PATH: ", '@' standing for the test's folder; null when the path
  // may be written into.
  const char* reason = nullptr;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

// Checking a folder never makes it: two_levels_to_make and inside_a_file both name "new" inside
// the test's folder, which the test then expects not to exist; inside_a_file's refusal names the
// path component that is a file, not the full path asked for.
const FolderCase kFolders[] = {
    {.name = "to_be_made", .make = [](Files& f) { return f.at("out"); }},
    {.name = "existing_folder", .make = [](Files& f) { return f.at(""); }},
    {.name = "two_levels_to_make",
     .make = [](Files& f) { return f.at("new/out"); }},
    {.name = "relative", .make = [](Files&) { return std::string("sheets"); }},
    {.name = "file",
     .make = [](Files& f) { return f.write("out", "x"); },
     .reason = "is a file, not a folder"},
    {.name = "inside_a_file",
     .make = [](Files& f) { return f.write("out", "x") + "/new/sheets"; },
     .reason = "cannot be made, @/out is a file, not a folder"},
#ifndef _WIN32
    {.name = "device",
     .make = [](Files&) { return std::string("/dev/null"); },
     .reason = "is not a folder (a character device)"},
#endif
};

class OutputFolder : public Files,
                     public testing::WithParamInterface<FolderCase> {};

TEST_P(OutputFolder, IsTakenOrRefusedBeforeAnythingIsWritten) {
  const FolderCase& c = GetParam();
  const std::string path = c.make(*this);
  std::string error;
  const bool taken = check_output_folder(path, error);
  if (c.reason == nullptr) {
    EXPECT_TRUE(taken) << error;
  } else {
    std::string reason = c.reason;
    // '@' becomes the test's folder path, which depends on the machine's temp directory.
    if (const size_t mark = reason.find('@'); mark != std::string::npos)
      reason.replace(mark, 1, folder_.string());
    EXPECT_FALSE(taken);
    EXPECT_EQ(error, path + ": " + reason);
  }
  // Nothing made either way.
  EXPECT_FALSE(fs::exists(at("new")));
}

INSTANTIATE_TEST_SUITE_P(Files, OutputFolder, testing::ValuesIn(kFolders),
                         [](const auto& info) { return info.param.name; });

// An input folder must exist and be a directory: a missing one gives the same "cannot be read"
// message as a missing input file, and a plain file is refused by name.
TEST_F(Files, AnInputFolderMustBeOne) {
  std::string error;
  EXPECT_TRUE(check_input_folder(at(""), error)) << error;
  EXPECT_FALSE(check_input_folder(at("absent"), error));
  EXPECT_EQ(error,
            at("absent") + ": cannot be read (No such file or directory)");
  const std::string file = write("a_file", "x");
  EXPECT_FALSE(check_input_folder(file, error));
  EXPECT_EQ(error, file + ": is a file, not a folder");
}

#ifndef _WIN32
// A kind read as a stream takes what a pipe, a process substitution or a
// character device gives, within the same bound; other kinds refuse them
// (kInputs above).
constexpr FileKind kSmallStream{
    .name = "a test file", .max_bytes = 8, .streams = true};

struct StreamCase {
  const char* name;
  // "@" alone names the test's folder itself, which a streaming kind still refuses.
  const char* path;     // "@pipe": a named pipe in the test's folder
  std::string written;  // into the pipe by a writer of its own
  std::string bytes;    // what is read
  const char* reason;   // after "PATH: " when refused, else null
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

// /dev/zero never ends, so the read must stop once it passes 8 bytes; "frames 1" is 8 bytes and
// read whole, "frames 18" is 9 and refused.
const StreamCase kStreams[] = {
    {"empty_device", "/dev/null", "", "", nullptr},
    {"endless_device", "/dev/zero", "", "",
     "is larger than 8 bytes, more than a test file can be"},
    {"pipe", "@pipe", "frames 1", "frames 1", nullptr},
    {"pipe_past_the_bound", "@pipe", "frames 18", "",
     "is larger than 8 bytes, more than a test file can be"},
    {"folder_still_refused", "@", "", "", "is a folder"},
};

class StreamFile : public Files,
                   public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamFile, IsReadWithinTheBound) {
  const StreamCase& c = GetParam();
  std::string path = c.path;
  if (path.starts_with("@")) path = at(path.substr(1));
  pid_t writer = -1;
  if (std::string(c.path) == "@pipe") {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs in its own
    // process while this one reads.
    writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The stream closes when the statement ends, giving the reader end of file after the written
      // bytes.
      std::ofstream(path, std::ios::binary) << c.written;
      // _exit leaves the child without running the test framework's exit handlers or flushing the
      // parent's copied buffers.
      _exit(0);
    }
  }
  std::string text = "left over", error;
  const bool read = read_input_file(path, kSmallStream, text, error);
  // Reaped only after the read, since the writer cannot finish opening the pipe before the reader
  // opens it.
  if (writer > 0) waitpid(writer, nullptr, 0);
  if (c.reason == nullptr) {
    EXPECT_TRUE(read) << error;
    EXPECT_EQ(text, c.bytes);
  } else {
    EXPECT_FALSE(read);
    EXPECT_EQ(error, path + ": " + c.reason);
    EXPECT_TRUE(text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, StreamFile, testing::ValuesIn(kStreams),
                         [](const auto& info) { return info.param.name; });
#endif

}  // namespace
