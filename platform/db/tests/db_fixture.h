#pragma once
// A temporary folder with a fresh embedded database per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "testing/temp_dir.h"

namespace velmor::db::testing {

using testkit::TempDir;

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a statement in its own committed transaction.
    void exec(const std::string& sql) { db.execute_immediate(sql); }

    TempDir dir{"db"};
    std::string path;
    Attachment db;
};

}  // namespace velmor::db::testing
