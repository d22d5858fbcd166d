#pragma once
// A gtest fixture sharing one local database per test suite, filled with the rows of a fixture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/local_database.h"

namespace velmor::testkit {

// Suite: the deriving fixture (one database each); Rows: the statements that fill it.
template <class Suite, const std::vector<std::string>& Rows>
class LocalDatabaseSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        local_ = std::make_unique<TempDatabase>(filled_local_database(Rows));
    }
    static void TearDownTestSuite() { local_.reset(); }

    static inline std::unique_ptr<TempDatabase> local_;
};

}  // namespace velmor::testkit
