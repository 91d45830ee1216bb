// The corpora of files written by others: one folder each in ../shared/corpora, beside the
// project. The tests of a corpus fail when its folder is missing, naming the folder: without
// it they would prove nothing, or read files that are not there.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

inline std::filesystem::path CorpusFolder(const std::string& name) {
  return std::filesystem::path(ZAROVEL_SHARED_DIR) / "corpora" / name;
}

// The fixture of one corpus's tests: each fails before its body runs when the folder is missing.
class CorpusTest : public ::testing::Test {
 protected:
  explicit CorpusTest(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(folder_)) << "the corpus folder " << folder_.string() << " is missing";
  }

 private:
  std::filesystem::path folder_;
};
