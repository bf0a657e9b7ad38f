#pragma once
// The fixture of the tests against the private sound server: every test has
// a running server of its own, which ends with the test.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/PulseServer.h"

namespace sonvera::test {

class PulseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
    }
    PulseServer server_;
};

}  // namespace sonvera::test
