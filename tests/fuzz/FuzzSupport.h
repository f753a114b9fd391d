#pragma once

// Shared by the fuzz targets: each file defines LLVMFuzzerTestOneInput for one reader of outside
// input. Built with clang (make fuzz) they run under libFuzzer with ASan and UBSan; built with
// any compiler they are linked with ReplayMain.cpp and run every file of their corpus folder
// (tests/fuzz/corpus/<target>/) as a regression test of `make test`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Files.h"
#include "engine/testing/TestWorld.h"

namespace fuzz {

inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }
inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

// One headless engine for the whole process (a virtual clock, the packaged assets, a fresh data
// folder), made on first use: the readers that load resources or build objects need it.
inline engine::testing::World& Engine() {
    static engine::testing::World* world = [] {
        engine::SetExceptionHandler([](std::exception_ptr, std::string_view) {});  // reported, not fatal
        return new engine::testing::World();
    }();
    return *world;
}

// A file in the engine's data folder holding the input, for readers that take a path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = Engine().DataDir() + "/" + name;
    engine::Files::WriteAllBytes(path, data, size);
    return path;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
