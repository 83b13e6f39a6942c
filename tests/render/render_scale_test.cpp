/*
 * Pins the default render scale to the renderer's name: 0.5 for the listed software rasterisers,
 * 1.0 for the listed GPUs and for a name it does not recognise.
 */
#include "render/scaled_target.hpp"

#include <gtest/gtest.h>

TEST(RenderScale, HalfOnSoftwareRasterisersWholeOnGpus) {
    struct Case { const char* renderer; float scale; };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0.5f},
        {"softpipe", 0.5f},
        {"Google SwiftShader", 0.5f},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1.0f},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", 1.0f},
        {"unknown", 1.0f},
        {"", 1.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(render::defaultRenderScale(c.renderer), c.scale) << c.renderer;
}
