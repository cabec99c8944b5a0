// SPDX-License-Identifier: MIT
// The engines take whatever block and buffer sizes the driver gives them,
// far beyond 32768 bytes included.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

// Both sizes are far beyond 32768 bytes: 262144 and 1048576. The seed 256 makes the random table
// and text the same on every run, so a failure can be repeated.
TEST(BlockSizes, LargeBlocksAndBuffersGiveTheSameBytes) {
    std::mt19937 Rng(256);
    const TabStopTable Default = MakeTable({0, 8});
    const TabStopTable Table = RandomTable(Rng);
    const std::string Input = RandomText(Rng, 700000);
    // Lines that fit, so that the whole input is converted.
    ASSERT_TRUE(ExpandOracle(Input, Table).Ok);
    // Kind 0 means expansion; ModeContract selects contraction. Each kind is combined with every
    // line mode and run with both the default table and the random table.
    for (const uint8_t Kind : {uint8_t{0}, ModeContract}) {
        for (const uint8_t LineMode : LineModes) {
            const uint8_t Mode = Kind | LineMode;
            for (const TabStopTable* Stops : {&Default, &Table}) {
                const StreamResult Expected = Kind != 0 ? ContractOracle(Input, *Stops, Mode)
                                                        : ExpandOracle(Input, *Stops, Mode);
                for (const NamedEngine& Engine : AllEngines(Mode)) {
                    for (const unsigned Size : {262144u, 1u << 20}) {
                        EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, *Stops, nullptr, Size),
                                  Expected)
                            << Engine.Name << ", " << ModeName(Mode) << ", blocks of " << Size;
                    }
                    // Passing the generator instead of nullptr makes the block and buffer sizes
                    // vary along the input, up to 300000, as the message says.
                    EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, *Stops, &Rng, 300000), Expected)
                        << Engine.Name << ", " << ModeName(Mode) << ", pieces up to 300000";
                }
            }
        }
    }
}

} // namespace
