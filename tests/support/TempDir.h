#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/testing/TestWorld.h"

namespace vgtest {

// A test with a fresh empty folder of its own, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { dir = engine::testing::MakeTempDir("vg-test"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

}  // namespace vgtest
