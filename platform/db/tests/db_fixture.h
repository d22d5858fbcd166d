#pragma once
// A temporary folder with a fresh embedded database per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/db/db.h"

namespace velmor::db::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a statement in its own committed transaction.
    void exec(const std::string& sql) { db.execute_immediate(sql); }

    TempDir dir;
    std::string path;
    Attachment db;
};

}  // namespace velmor::db::testing
