// The converter's command line on Windows: each argument quoted so that the
// C runtime's splitting gives it back whole, whatever it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/sprite_import/chafa.hpp"

namespace qartore::sprite_import {
namespace {

// The C runtime's rules for splitting a command line into arguments.
std::vector<std::string> split_like_the_runtime(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line do not make another argument.
    if (i == line.size()) break;
    std::string arg;
    // Quotes may open and close in the middle of an argument; between them blanks are ordinary
    // characters.
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Backslashes before a quote count in pairs, each pair giving one. An odd one left over
        // makes the quote literal: three and a quote give one backslash and a quote. With none
        // left over, the quote opens or closes a quoted stretch.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    // This is reached for a bare pair of quotes too, so an empty argument is kept.
    args.push_back(std::move(arg));
  }
  return args;
}

// A backslash at the end is doubled when quotes are added, or it would escape the closing quote.
// Without blanks or quotes, backslashes need no change.
TEST(CommandLine, ArgumentsAreQuotedOnlyWhereTheyMustBe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--size", "--size"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\art\\cat.png", "C:\\art\\cat.png"},
      {"C:\\my art\\", "\"C:\\my art\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(quote_command_line_argument(argument), quoted) << argument;
}

TEST(CommandLine, EveryArgumentComesBackWholeAndNoneSplitsOrJoins) {
  const std::vector<std::string> argv = {"chafa", "", "a b", "\"", "\\", "\\\\\"", "x\\ y\\", "two  spaces ",
                                         "--size", "C:\\Users\\me\\My Pictures\\cat \"1\".png", "; del *", "&|<>^%"};
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    line += quote_command_line_argument(argument);
  }
  EXPECT_EQ(split_like_the_runtime(line), argv) << line;
}

}  // namespace
}  // namespace qartore::sprite_import
