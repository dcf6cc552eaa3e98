#pragma once
// Shared fixture of the core tests: a test driver with a fresh writable folder, a temporary asset
// root with an info file, and the core's process state put back to its start.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Value.h"
#include "testing/TestDriver.h"

namespace coretest {

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an XML property list under the asset root.
    void writeAssetPlist(const std::string& name, const engine::ValueMap& map);
    // The info file of the demo game (GameName, LevelsCount 10, GameId "band", languages ...).
    static engine::ValueMap defaultInfo();
    // Logs in for this run (in-memory login) or out.
    static void login(const std::string& email, const std::string& password = "secret");
    static void logout();

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assetRoot;
};

}  // namespace coretest
