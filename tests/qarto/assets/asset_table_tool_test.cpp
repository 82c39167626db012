// The build's table tool, run as the build runs it: on a folder, writing an
// assembler file. What matters is that any file name the stores accept ends
// up as one well-formed string literal, and that the same folder always gives
// the same table.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/qartore/assets/test_support.hpp"

extern char** environ;

using namespace asset_test;

namespace {

// Runs a program with an argument vector (no shell) and returns its exit code.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int run_tool(const std::string& name, const fs::path& folder, const fs::path& output) {
  return run({QARTO_ASSET_TABLE_TOOL, name, folder.string(), output.string()});
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_starting(const std::string& text, std::string_view start) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(start)) out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(AssetTableTool, EveryNameBecomesOneEscapedLiteral) {
  TempFolder tmp;
  // Names with a line break, a tab, quotes and non-ASCII letters are all
  // valid asset paths.
  tmp.write("in/new\nline.txt", "n");
  tmp.write("in/tab\there \"q\".txt", "t");
  tmp.write("in/\xc3\xa9t\xc3\xa9.txt", "e");
  const fs::path out = tmp / "table.s";
  ASSERT_EQ(run_tool("probe", tmp / "in", out), 0);
  const std::string text = slurp(out);
  const std::string folder = (tmp / "in").string();

  EXPECT_EQ(lines_starting(text, "  .incbin "),
            (std::vector<std::string>{"  .incbin \"" + folder + "/new\\012line.txt\"",
                                      "  .incbin \"" + folder + "/tab\\011here \\042q\\042.txt\"",
                                      "  .incbin \"" + folder + "/\\303\\251t\\303\\251.txt\""}));
  EXPECT_EQ(lines_starting(text, "  .ascii "),
            (std::vector<std::string>{"  .ascii \"new\\012line.txt\"", "  .ascii \"tab\\011here \\042q\\042.txt\"",
                                      "  .ascii \"\\303\\251t\\303\\251.txt\""}));
  // The assembler takes it as it is.
  EXPECT_EQ(run({QARTO_ASSEMBLER, "-c", out.string(), "-o", (tmp / "table.o").string()}), 0);
}

TEST(AssetTableTool, WindowsTableHasTheSameEntriesInCoffSections) {
  TempFolder tmp;
  tmp.write("in/b.txt", "bb");
  tmp.write("in/a/c.json", "{}");
  ASSERT_EQ(run_tool("probe", tmp / "in", tmp / "elf.s"), 0);
  ASSERT_EQ(run({QARTO_ASSET_TABLE_TOOL, "--coff", "probe", (tmp / "in").string(), (tmp / "coff.s").string()}), 0);
  const std::string elf = slurp(tmp / "elf.s");
  const std::string coff = slurp(tmp / "coff.s");
  for (const char* kind : {"  .incbin ", "  .quad ", "  .ascii ", "  .globl "}) {
    EXPECT_EQ(lines_starting(coff, kind), lines_starting(elf, kind)) << kind;
  }
  EXPECT_EQ(lines_starting(coff, "  .section "),
            (std::vector<std::string>{"  .section .rdata$qarto_probe_asset_bytes,\"dr\"",
                                      "  .section .rdata$qarto_probe_asset_entries,\"dr\"",
                                      "  .section .rdata$qarto_probe_asset_paths,\"dr\""}));
  for (const char* elf_only : {"  .type ", "  .hidden ", "  .size "}) EXPECT_TRUE(lines_starting(coff, elf_only).empty());
  // Windows' assembler takes it, where the cross toolchain is installed.
  const char* windows_assembler = "/usr/bin/x86_64-w64-mingw32-as";
  if (fs::exists(windows_assembler)) {
    EXPECT_EQ(run({windows_assembler, (tmp / "coff.s").string(), "-o", (tmp / "coff.o").string()}), 0);
  }
}

TEST(AssetTableTool, SameFolderSameTableAndNoNeedlessRewrite) {
  TempFolder tmp;
  for (const char* name : {"z/1.ans", "a.json", "m/x/y.txt", "B.txt"}) tmp.write(std::string("in/") + name, name);
  // Links and other non-files are left out, as the folder store lists them.
  fs::create_symlink(tmp / "in/a.json", tmp / "in/link.json");
  ASSERT_EQ(::mkfifo((tmp / "in/pipe").c_str(), 0644), 0);
  const fs::path out = tmp / "table.s";
  ASSERT_EQ(run_tool("probe", tmp / "in", out), 0);
  const std::string first = slurp(out);
  EXPECT_EQ(lines_starting(first, "  .ascii "),
            (std::vector<std::string>{"  .ascii \"B.txt\"", "  .ascii \"a.json\"", "  .ascii \"m/x/y.txt\"",
                                      "  .ascii \"z/1.ans\""}));

  // An unchanged table is not written again, so nothing downstream rebuilds.
  const auto written = fs::last_write_time(out);
  fs::last_write_time(out, written - std::chrono::hours(1));
  ASSERT_EQ(run_tool("probe", tmp / "in", out), 0);
  EXPECT_EQ(slurp(out), first);
  EXPECT_EQ(fs::last_write_time(out), written - std::chrono::hours(1));
}

TEST(AssetTableTool, RefusesWhatCannotBeATable) {
  TempFolder tmp;
  tmp.write("in/ok.txt", "x");
  EXPECT_EQ(run_tool("Bad-Name", tmp / "in", tmp / "t.s"), 2);
  EXPECT_EQ(run({QARTO_ASSET_TABLE_TOOL, "probe"}), 2);
  // A name no store could serve fails the build instead of vanishing.
  tmp.write("in/back\\slash.txt", "x");
  EXPECT_EQ(run_tool("probe", tmp / "in", tmp / "t.s"), 1);
  EXPECT_FALSE(fs::exists(tmp / "t.s"));
  // A name that is not UTF-8 would name a file that does not exist.
  tmp.write("latin/caf\xe9.txt", "x");
  EXPECT_EQ(run_tool("probe", tmp / "latin", tmp / "t.s"), 1);
  EXPECT_FALSE(fs::exists(tmp / "t.s"));
}
