// A test case that runs inside a fresh scratch folder of its own.
#pragma once

#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

class InScratch : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("platform");
        ASSERT_FALSE(dir.empty());
        ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved), 0); }
    std::string dir;
    char saved[4096];
};
