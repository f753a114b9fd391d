/*
 * Checks that one lock at a time can hold a data folder, through a file that carries the holder's
 * process id. Both tests set two locks against each other within one process, so a matching
 * process id must not let the second one in. `dir` and `Path` come from the fixture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/app/InstanceLock.h"
#include "engine/io/Files.h"
#include "support/TempDir.h"

using InstanceLockTest = vgtest::TempDirTest;

TEST_F(InstanceLockTest, OneHolderPerFolderUntilItLetsGo) {
    engine::InstanceLock first, second;
    std::string error;
    ASSERT_TRUE(first.Acquire(dir, error)) << error;
    EXPECT_EQ(engine::Files::ReadAllText(Path("player.lock")), std::to_string(getpid()) + "\n");
    EXPECT_FALSE(second.Acquire(dir, error));
    EXPECT_EQ(error, "another player is already running on the data folder " + dir + " (process " +
                         std::to_string(getpid()) + "); close it first");
    EXPECT_FALSE(second.Held());
    first.Release();
    error.clear();
    EXPECT_TRUE(second.Acquire(dir, error)) << error;
}

TEST_F(InstanceLockTest, AReadOnlyFolderIsGuardedThroughAnExistingLockFileOnly) {
    engine::Files::SetReadOnlyFolders({dir});
    engine::InstanceLock lock, other;
    std::string error;
    EXPECT_TRUE(lock.Acquire(dir, error)) << error;
    // Acquire succeeding does not mean the lock is held; callers that need to know must ask Held.
    EXPECT_FALSE(lock.Held()) << "no lock file made in a folder we must not write";
    engine::Files::SetReadOnlyFolders({});
    ASSERT_TRUE(engine::Files::WriteAllText(Path("player.lock"), "1\n"));
    engine::Files::SetReadOnlyFolders({dir});
    EXPECT_TRUE(lock.Acquire(dir, error)) << error;
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(other.Acquire(dir, error));
    engine::Files::SetReadOnlyFolders({});
    // The "1" is still there: a lock taken in a read-only folder does not write its process id.
    EXPECT_EQ(engine::Files::ReadAllText(Path("player.lock")), "1\n");
}
