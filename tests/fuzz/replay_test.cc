// Replays through the fuzz targets every seed of their corpora (corpus/<target>/) and every
// input kept in regressions/<target>/, in the normal and the sanitizer builds. tests/fuzz/run
// asks for an input that broke a target to be kept there (the folder exists once one is),
// so that the mended fault is checked by every test run, fuzzer or not. Any broken promise
// aborts the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  FuzzTarget run;
};

class Replay : public testing::TestWithParam<Target> {};

std::vector<fs::path> inputs_of(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const char* set : {"corpus", "regressions"}) {
    fs::path dir = fs::path(FUZZ_SOURCE_DIR) / set / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST_P(Replay, EverySeedAndRegressionRunsClean) {
  std::vector<fs::path> inputs = inputs_of(GetParam().name);
  ASSERT_FALSE(inputs.empty()) << "no seeds for " << GetParam().name;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    std::ifstream in(input, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay,
                         testing::Values(Target{"header_loader", fuzz_header_loader},
                                         Target{"table_read", fuzz_table_read},
                                         Target{"conversion", fuzz_conversion},
                                         Target{"viewer_text", fuzz_viewer_text},
                                         Target{"entry_field", fuzz_entry_field},
                                         Target{"key_decoding", fuzz_key_decoding}),
                         [](const testing::TestParamInfo<Target>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
