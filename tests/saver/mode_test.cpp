// Mode dispatch from the whole command-line text.
#include <gtest/gtest.h>

#include "shell/saver.h"

namespace {

// Checks that ChooseMode matches the command line as a whole. A lone s or c in either case, bare
// or after one slash or dash, picks the saver or the owned configuration. Anything more, such as a
// blank or a window number after the letter, gives plain Configure, as does empty text.
TEST(ChooseModeTest, WholeTextDecides) {
  struct Case {
    const char* cmdLine;
    SaverMode mode;
  } cases[] = {
      {"/s", SaverMode::Saver},          {"-s", SaverMode::Saver},
      {"s", SaverMode::Saver},           {"/S", SaverMode::Saver},
      {"-S", SaverMode::Saver},          {"S", SaverMode::Saver},
      {"/c", SaverMode::ConfigureOwned}, {"-c", SaverMode::ConfigureOwned},
      {"c", SaverMode::ConfigureOwned},  {"/C", SaverMode::ConfigureOwned},
      {"", SaverMode::Configure},        {" /s", SaverMode::Configure},
      {"/s ", SaverMode::Configure},     {"/s x", SaverMode::Configure},
      {"/c 1234", SaverMode::Configure}, {"/p", SaverMode::Configure},
      {"//s", SaverMode::Configure},     {"/a", SaverMode::Configure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseMode(c.cmdLine), c.mode) << "\"" << c.cmdLine << "\"";
}

}  // namespace
